#pragma once
// The companion's side of the channel: the single-instance lock, the
// listening socket, the connected programs and what they asked for. Runs on
// the libpulse main loop (also when the sound comes from a file), so one
// thread waits for every socket and every sound event.

#include <pulse/mainloop-api.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audiorecord/level_meter.h"

// While sound comes, the companion wakes at most once in this time and
// handles every packet due by then: one or two (a packet is 10.4 ms of
// sound), sent to each program together. Waking for every packet doubled
// both its wake-ups and the program's for lights that change no visibly
// faster; a packet waits at most this long after its last sample played.
inline constexpr uint64_t kCompanionWakePeriodUs = 20000;

// Where the sound comes from. It delivers samples only while active.
class IAudioSource {
 public:
  virtual ~IAudioSource() = default;
  virtual void SetActive(bool active) = 0;
};

class CCompanion {
 public:
  enum class OpenResult { kListening, kAlreadyRunning, kFailed };

  explicit CCompanion(pa_mainloop_api* api);
  ~CCompanion();
  CCompanion(const CCompanion&) = delete;
  CCompanion& operator=(const CCompanion&) = delete;

  // Takes the session's lock in the folder and listens on the socket there.
  OpenResult Open(const std::string& folder, std::string* reason);

  void SetSource(IAudioSource* source);
  // Samples from the source (mono, full scale +-1, 48 kHz).
  void OnSamples(std::span<const float> mono);

  // While batching, packets wait for Flush, which sends each subscriber all
  // of them in one call: the loop flushes before it waits, so packets made
  // in one wake-up reach the program together and wake it once.
  void SetBatching(bool batching);
  void Flush();

 private:
  struct Client;
  static void OnListenEvent(pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void*);
  static void OnClientEvent(pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void*);
  void Accept();
  // False when the client was removed (it hung up).
  bool ReadClient(Client* client);
  void Handle(Client* client, const audiowire::Frame& frame);
  void RemoveClient(Client* client);
  // Sends one spectrum packet and its level packet to every subscriber (at
  // the next Flush while batching).
  void Broadcast(std::vector<uint8_t> spectrum, std::vector<uint8_t> levels);
  void UpdateSource();
  void Quit(const char* why);

  pa_mainloop_api* api_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  std::string socketPath_;
  pa_io_event* listenEvent_ = nullptr;
  std::vector<std::unique_ptr<Client>> clients_;
  IAudioSource* source_ = nullptr;
  bool captureOn_ = false;
  bool sourceActive_ = false;
  bool quitting_ = false;
  bool batching_ = false;
  std::vector<std::vector<uint8_t>> pending_;  // packets waiting for Flush
  CPacketAssembler assembler_;
};
