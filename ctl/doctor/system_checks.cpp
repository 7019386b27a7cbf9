// The doctor's checks around the devices: key capture through the input
// event nodes, the seat session (loginctl), the sound server and the
// headset's sound card.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "ctl/doctor/doctor_checks.h"
#include "platform/usb_ids.h"
#include "platform/usb_sound_card.h"

// The child started by posix_spawnp gets this process's environment, so PATH and the locale carry
// over.
extern char** environ;

namespace {

constexpr auto kProblem = DoctorFinding::Severity::kProblem;
constexpr auto kNote = DoctorFinding::Severity::kNote;
// The same time-out covers every program RunForOutput runs, not only loginctl.
constexpr int kLoginctlTimeoutMs = 2000;

DoctorFinding Finding(DoctorFinding::Severity severity, std::string area, std::string subject,
                      std::string what, std::string todo) {
  return {severity, std::move(area), std::move(subject), std::move(what), std::move(todo)};
}

// Runs a program (argv[0] looked up on PATH) and collects its standard
// output. True when it ended with 0 within the time-out; one that does not
// end in time is killed.
bool RunForOutput(const std::vector<std::string>& argv, std::string& out) {
  // The pipe ends are close-on-exec so the child keeps neither; the dup2 onto standard output
  // creates a copy without that flag, which the child does keep.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // The program's error messages are discarded so that only its standard output is parsed.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t child = -1;
  const int spawned = ::posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0 || child <= 0) {
    ::close(fds[0]);
    return false;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kLoginctlTimeoutMs);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd p{fds[0], POLLIN, 0};
    // Once the deadline has passed, poll is not called and the zero is handled as a time-out.
    const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    // A time-out or a poll error other than EINTR kills the child; the loop then ends and the
    // status shows a signal, so the result is false.
    if (ready <= 0) {
      timedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
    char chunk[512];
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Output beyond about 64 KiB is dropped, but reading goes on so that the child is not blocked
    // on a full pipe.
    if (out.size() < 65536) out.append(chunk, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  // The child is always reaped, including one just killed, so no zombie is left behind.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// "Key=value" lines into the value of key.
std::string Property(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

// Whether a Unix-domain stream socket at path takes a connection.
bool SocketAnswers(const std::string& path) {
  sockaddr_un address{};
  // The path plus its terminating NUL must fit sun_path; a longer path is reported as not
  // answering.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // A non-blocking socket keeps connect from waiting, which is why EINPROGRESS also counts as a
  // listener.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // A full backlog (EAGAIN) still means that a server listens there.
  const bool ok = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
  ::close(fd);
  return ok;
}

enum class SocketState { kMissing, kDead, kAnswers };

SocketState ServerSocket(const std::string& path) {
  struct stat st {};
  // An empty path is reported missing without a stat; an existing file that takes no connection,
  // of whatever type, is kDead.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return SocketState::kMissing;
  return SocketAnswers(path) ? SocketState::kAnswers : SocketState::kDead;
}

}  // namespace

SeatSession AskLoginctl(const std::string& loginctl, uid_t uid) {
  std::string sessions;
  // With --value the Sessions property prints just the session ids, separated by spaces.
  if (!RunForOutput({loginctl, "show-user", std::to_string(uid), "--property=Sessions", "--value"},
                    sessions)) {
    // A user without any session is not known to logind at all.
    std::string users;
    // If list-users also fails, logind itself could not be asked, so the answer is kUnknown.
    if (RunForOutput({loginctl, "list-users", "--no-legend"}, users)) return SeatSession::kNo;
    return SeatSession::kUnknown;
  }
  std::istringstream ids(sessions);
  std::string id;
  bool asked = false;
  // A session whose query fails is skipped and does not count as asked.
  while (ids >> id) {
    std::string props;
    if (!RunForOutput({loginctl, "show-session", id, "--property=Seat", "--property=Active",
                       "--property=Remote"},
                      props))
      continue;
    asked = true;
    // A session counts only with a non-empty Seat, Active=yes and Remote other than yes.
    if (!Property(props, "Seat").empty() && Property(props, "Active") == "yes" &&
        Property(props, "Remote") != "yes")
      return SeatSession::kYes;
  }
  // Ids "3 7" whose queries both fail give kUnknown; an empty session list, or at least one
  // session asked, gives kNo.
  return asked || sessions.find_first_not_of(" \n") == std::string::npos ? SeatSession::kNo
                                                                         : SeatSession::kUnknown;
}

void CheckInputCapture(const DoctorInputs& in, std::vector<DoctorFinding>& findings) {
  const std::string todoGroup =
      "key capture and macro recording then work inside Ruvemo's window only; to capture "
      "everywhere, join the group input (sudo usermod -aG input " +
      in.user.name + ") and log in again";
  // Every outcome here is a note; key capture falls back to the program's own window.
  DIR* dir = ::opendir(in.inputFolder.c_str());
  if (dir == nullptr) {
    findings.push_back(Finding(kNote, "input", in.inputFolder,
                               "there is no input device folder to capture keys from",
                               "key capture and macro recording work inside Ruvemo's window "
                               "only (RUVEMO_INPUT_DIR moves the folder)"));
    return;
  }
  int nodes = 0, readable = 0;
  std::string example;
  while (const dirent* e = ::readdir(dir)) {
    // Only names starting with "event" are counted, which also skips "." and "..".
    if (std::strncmp(e->d_name, "event", 5) != 0) continue;
    ++nodes;
    const FileAccess access = CheckFileAccess(in.inputFolder + "/" + e->d_name, in.user, R_OK);
    if (access.allowed)
      ++readable;
    else if (example.empty())
      example = e->d_name + std::string(": ") + access.description;
  }
  ::closedir(dir);
  // No finding is made when at least one event node is readable.
  if (nodes == 0) {
    findings.push_back(Finding(kNote, "input", in.inputFolder, "there are no event* nodes",
                               "key capture and macro recording work inside Ruvemo's window only"));
  } else if (readable == 0) {
    // The wording of the note depends on whether the user's credentials list the group input.
    const bool member = InGroup(in.user, "input");
    findings.push_back(Finding(
        kNote, "input", in.inputFolder,
        "none of its " + std::to_string(nodes) + " event nodes is readable by you (" + example +
            (member ? "; you are in the group input, but not in this login: log in again)"
                    : "; you are not in the group input)"),
        todoGroup));
  }
}

void CheckSound(const DoctorInputs& in, std::vector<DoctorFinding>& findings) {
  // PipeWire: $PIPEWIRE_REMOTE (a name, or a path) in $PIPEWIRE_RUNTIME_DIR
  // or $XDG_RUNTIME_DIR; PulseAudio (or PipeWire's stand-in for it):
  // $PULSE_SERVER's unix: path, else $XDG_RUNTIME_DIR/pulse/native.
  const std::string pwFolder =
      !in.pipewireRuntimeFolder.empty() ? in.pipewireRuntimeFolder : in.runtimeFolder;
  // With PIPEWIRE_REMOTE unset and XDG_RUNTIME_DIR=/run/user/1000, pwPath becomes
  // /run/user/1000/pipewire-0.
  const std::string pwName = in.pipewireRemote.empty() ? "pipewire-0" : in.pipewireRemote;
  const std::string pwPath =
      pwName[0] == '/' ? pwName : (pwFolder.empty() ? std::string() : pwFolder + "/" + pwName);
  std::string pulsePath;
  bool pulseRemote = false;
  if (!in.pulseServer.empty()) {
    // "unix:/run/pulse/native" gives /run/pulse/native after the five-character prefix is dropped.
    if (in.pulseServer.rfind("unix:", 0) == 0)
      pulsePath = in.pulseServer.substr(5);
    else if (in.pulseServer[0] == '/')
      pulsePath = in.pulseServer;
    else
      pulseRemote = true;  // a network server: not looked at
  } else if (!in.runtimeFolder.empty()) {
    pulsePath = in.runtimeFolder + "/pulse/native";
  }
  const SocketState pw = ServerSocket(pwPath);
  // A network PulseAudio server is counted as answering, so it is never reported as a problem.
  const SocketState pulse = pulseRemote ? SocketState::kAnswers : ServerSocket(pulsePath);
  if (pw != SocketState::kAnswers && pulse != SocketState::kAnswers) {
    // The subject names a dead PipeWire socket first, then a dead PulseAudio socket, and otherwise
    // the generic "sound server"; the message text is chosen by that same subject.
    const std::string subject = pw == SocketState::kDead      ? pwPath
                                : pulse == SocketState::kDead ? pulsePath
                                                              : "sound server";
    findings.push_back(Finding(
        kProblem, "sound", subject,
        subject != "sound server"
            ? "the sound server's socket is there but nobody answers on it"
            : "no sound server (PipeWire or PulseAudio) runs for you" +
                  std::string(in.runtimeFolder.empty()
                                  ? " (XDG_RUNTIME_DIR is not set)"
                                  : " (no socket in " + in.runtimeFolder + ")"),
        "music lighting cannot hear the sound output, and the headset's equaliser and voice "
        "effects do not shape the sound: start it (systemctl --user start pipewire "
        "pipewire-pulse, or pulseaudio --start)"));
  } else if (pw != SocketState::kAnswers) {
    findings.push_back(Finding(kNote, "sound", pwPath.empty() ? "pipewire-0" : pwPath,
                               "PulseAudio answers, PipeWire does not",
                               "music lighting works; the headset's equaliser and voice effects "
                               "are kept but shape the sound only under PipeWire"));
  }

  // The headset's sound card, when the headset is there.
  char usbId[16];
  // The id is lowercase hex "vendor:product", nine characters plus the NUL, well within 16.
  std::snprintf(usbId, sizeof usbId, "%04x:%04x", kHeadsetVendorId, kHeadsetProductId);
  if (!HeadsetPresent(in)) return;
  // An overriding card gets a note only; the headset's own card is then not looked for.
  if (!in.alsaCard.empty()) {
    findings.push_back(
        Finding(kNote, "sound", "RUVEMO_ALSA_CARD",
                "the audio settings use the card " + in.alsaCard + " instead of the headset's own",
                "unset RUVEMO_ALSA_CARD to use the headset's card"));
    return;
  }
  // A negative card number means no ALSA card under <root>/proc/asound carries the headset's USB
  // id.
  const int card = FindUsbCard(in.root + "/proc/asound", usbId);
  if (card < 0) {
    findings.push_back(Finding(kProblem, "sound", "headset",
                               std::string("the headset is connected but has no sound card (no "
                                           "ALSA card with USB id ") +
                                   usbId + ")",
                               "the USB audio driver is missing: sudo modprobe snd-usb-audio, "
                               "then plug the headset in again"));
    return;
  }
  // The subject shows the node as the system names it, while the access check looks under root.
  const std::string control = "/dev/snd/controlC" + std::to_string(card);
  // The mixer must be both readable and writable for its settings to be changed.
  const FileAccess access = CheckFileAccess(in.root + control, in.user, R_OK | W_OK);
  if (!access.allowed)
    findings.push_back(
        Finding(kProblem, "sound", control + " (headset)",
                access.exists ? "you may not open the headset's mixer (" + access.description + ")"
                              : "the headset's mixer node is missing",
                "the headset's microphone and monitor settings cannot be set: "
                "log in at the seat (the system gives its user the sound cards), "
                "or join the group audio"));
}
