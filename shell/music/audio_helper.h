#pragma once
// CAudioHelper: the main window's side of the music capture companion
// (ruvemo-audiorecord). It starts the companion as a child process, connects
// to its socket, hands every frame it sends to the owner and tells it to stop.
// Everything runs on the UI thread's event loop: the child's end is seen
// through its pidfd and the packets through the socket, each watched by a
// socket notifier, so nothing wakes while nothing happens.
//
// The companion runs only while it is wanted (some device shows a music
// effect). A companion that ends while wanted is started again after 1 s,
// then 2 s, 4 s ... at most 30 s while it keeps ending; one that ran for 30 s
// or more counts as healthy and the next delay is 1 s again. A start that
// fails (the program is missing or cannot run) is reported through the
// launch-failed hook once, not on every retry, until a companion answers.
// After a start the socket is tried a few times over a growing interval (the
// companion listens within milliseconds); a companion that does not answer
// within five seconds is ended and counts as one that died.

#include <sys/types.h>

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audiorecord/client/audio_record_client.h"

class QSocketNotifier;

class CAudioHelper : public QObject {
 public:
  struct Hooks {
    // Every frame the companion sends (spectrum and level packets).
    std::function<void(const audiowire::Frame&)> onFrame;
    // After the connecting messages went out: the place to send the style
    // and the background levels, which a new companion does not know.
    std::function<void()> onConnected;
    // The companion could not be started ("Record open failed!").
    std::function<void()> onLaunchFailed;
  };

  static constexpr int kFirstRestartDelayMs = 1000;
  static constexpr int kMaxRestartDelayMs = 30000;
  static constexpr int kAnswerTimeoutMs = 5000;

  explicit CAudioHelper(QObject* parent = nullptr);
  ~CAudioHelper() override;
  CAudioHelper(const CAudioHelper&) = delete;
  CAudioHelper& operator=(const CAudioHelper&) = delete;

  // The companion's program and arguments (default: ruvemo-audiorecord beside
  // the running executable, no arguments).
  void SetProgram(std::string path, std::vector<std::string> args = {});
  const std::string& Program() const { return program_; }
  // The socket to connect to (default: the session's).
  void SetSocketPath(std::string path) { socketPath_ = std::move(path); }
  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  // Starts the companion (or connects to one that runs) when wanted and
  // none is there; when no longer wanted, tells it to stop.
  void SetWanted(bool wanted);
  bool Wanted() const { return wanted_; }

  // Starts the program as a child; false (and the launch-failed hook the
  // first time) when it could not be started.
  bool LaunchAudioHelper();
  // Connects to a listening companion and sends the connecting messages;
  // false when none listens.
  bool ConnectAudioHelper();
  // Tells the companion to stop (unsubscribe, capture off, quit) and waits
  // at most waitMs for the child to end; a child still there then is
  // terminated, and killed if it ignores that. Nothing is started again
  // afterwards until SetWanted(true).
  void ReleaseAudioHelper(int waitMs = 1000);

  bool Connected() const { return client_.IsConnected(); }
  // The running child's process id, -1 when there is none.
  pid_t ChildPid() const { return child_; }
  // The delay before the next start after a companion ended.
  int NextRestartDelayMs() const { return restartDelayMs_; }
  bool RestartPending() const { return restartTimer_.isActive(); }
  int LaunchCount() const { return launches_; }

  bool SendMessage(int32_t id, int32_t value = 0);
  bool SendStyle(int red, int green, int blue);

 private:
  void OnChildEnded();
  void OnReadable();
  void OnConnectTimer();
  void OnRestartTimer();
  void ScheduleRestart();
  // Starts the companion, or connects to one that listens already.
  void Bring();
  void Disconnect();
  // Reaps the child when it has ended; true when it has.
  bool ReapChild(int* status);
  void ForgetChild();

  std::string program_;
  std::vector<std::string> args_;
  std::string socketPath_;
  Hooks hooks_;
  CAudioRecordClient client_;
  std::unique_ptr<QSocketNotifier> socketNotifier_;
  std::unique_ptr<QSocketNotifier> childNotifier_;
  QTimer connectTimer_;
  QTimer restartTimer_;
  pid_t child_ = -1;
  int pidfd_ = -1;
  std::chrono::steady_clock::time_point childStarted_;
  int connectDelayMs_ = 0;
  int restartDelayMs_ = kFirstRestartDelayMs;
  int launches_ = 0;
  bool wanted_ = false;
  bool failureReported_ = false;
};
