#pragma once
// The program's end of the channel to the music capture companion. Made for
// an event loop: Fd() becomes readable when packets wait or the companion went
// away, ReadFrame() never blocks, and sending waits at most a short, fixed time.
//
//   CAudioRecordClient client;
//   if (client.Connect()) client.Start();   // hello, subscribe, capture on
//   ... on Fd() readable: while (client.ReadFrame(&f) == ReadResult::kFrame) use(f);
//   client.Stop();                          // unsubscribe, capture off, quit

#include <string>

#include "audiorecord/client/audio_wire.h"

class CAudioRecordClient {
 public:
  enum class ReadResult { kFrame, kNothing, kClosed };

  CAudioRecordClient() = default;
  ~CAudioRecordClient();
  CAudioRecordClient(const CAudioRecordClient&) = delete;
  CAudioRecordClient& operator=(const CAudioRecordClient&) = delete;

  // Connects to the companion's socket (the default one of this session when
  // the path is empty). Never waits: false when no companion listens.
  bool Connect(const std::string& socketPath = {});
  void Close();
  bool IsConnected() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

  // Takes one waiting frame. kNothing when none waits (or a malformed one was
  // skipped: call again); kClosed when the companion is gone (the connection
  // is closed then).
  ReadResult ReadFrame(audiowire::Frame* frame);

  // Waits until a frame or the hang-up is there, at most timeoutMs, or until
  // cancelFd (when not -1) becomes readable. True when the channel is readable.
  bool WaitReadable(int timeoutMs, int cancelFd = -1) const;

  bool SendMessage(int32_t id, int32_t value = 0);
  bool SendStyle(int red, int green, int blue);

  // The connecting sequence (hello with our process id, subscribe, capture on)
  // and the closing one (unsubscribe, capture off, quit).
  bool Start();
  bool Stop();

 private:
  bool SendBytes(const std::vector<uint8_t>& bytes);

  int fd_ = -1;
};
