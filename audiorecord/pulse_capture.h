#pragma once
// Captures what the desktop plays: the monitor of the sound server's default
// output, through libpulse (PulseAudio, or PipeWire's pulse server). When the
// default output changes, the recording moves to the new output's monitor.
// It never records a source that is not a monitor, so never a microphone.
// Without a server it says so once and tries again after 1, 2, 4 ... 30 s.

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/stream.h>

#include <functional>
#include <span>
#include <string>

#include "audiorecord/companion.h"
#include "audiorecord/loop_timer.h"

class CPulseCapture : public IAudioSource {
 public:
  using SampleSink = std::function<void(std::span<const float>)>;

  CPulseCapture(pa_mainloop_api* api, SampleSink sink);
  ~CPulseCapture() override;

  void Start();  // connects to the server
  void SetActive(bool active) override;
  // A recording stream is open: the server sends audio as it comes.
  bool Recording() const { return stream_ != nullptr; }
  // Reads what the server sent since the last call. The stream's read
  // notifications only mark that something came: the server sends many
  // small pieces, and every stream call costs a system call of libpulse's,
  // so the loop reads them all once a wake-up, before it waits.
  void ReadArrived();

 private:
  static void OnContextState(pa_context* context, void* self);
  static void OnSubscription(pa_context*, pa_subscription_event_type_t, uint32_t, void* self);
  static void OnServerInfo(pa_context*, const pa_server_info* info, void* self);
  static void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self);
  static void OnStreamState(pa_stream* stream, void* self);
  static void OnStreamRead(pa_stream* stream, size_t bytes, void* self);

  void Connect();
  void Disconnect();
  void ScheduleRetry();
  void Retry();
  void AskDefaultOutput();
  void UseMonitor(const std::string& monitor);
  void OpenStream();
  void CloseStream();
  void ReadStream(pa_stream* stream);

  pa_mainloop_api* api_;
  SampleSink sink_;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  CLoopTimer retry_;
  int retryDelayMs_ = 1000;
  bool reportedNoServer_ = false;
  bool active_ = false;
  std::string monitor_;
  bool arrived_ = false;  // the stream has audio not yet read
};
