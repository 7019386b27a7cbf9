// Whether the program is running: it owns its well-known name on the session
// bus (docs/DBUS.md); and the child process that every question to the bus
// is asked in.
//
// The questions are asked in a child process. Qt's D-Bus support starts a
// thread of its own that lives until the process exits, and that thread may
// still be ending its thread-local data when the process's exit handlers run
// (the leak checker of the sanitizer builds then reports that data at
// random). The child ends at once with _exit after answering, so no such
// thread ever runs in ruvemoctl itself.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "ctl/bus_child.h"
#include "ctl/ctl_commands.h"
#include "platform/qt/program_bus.h"

namespace {

constexpr int kBusTimeoutMs = 2000;  // the bus daemon answers at once; never wait long

// Runs `work` with an application object and a connection to the session
// bus (not connected when there is none).
std::string WithBus(const std::function<std::string(QDBusConnection&)>& work) {
  // Qt's bus connection wants an application object; ruvemoctl has none.
  std::unique_ptr<QCoreApplication> app;
  static int argc = 1;
  static char name[] = "ruvemoctl";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) app = std::make_unique<QCoreApplication>(argc, argv);
  std::string answer;
  {
    const QString connectionName = QStringLiteral("ruvemoctl-bus");
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    answer = work(bus);
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("ruvemoctl-bus"));
  return answer;
}

std::string AskBus(QDBusConnection& bus) {
  std::string reason;
  {
    if (bus.isConnected()) {
      QDBusMessage ask = QDBusMessage::createMethodCall(
          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
      ask << QString::fromLatin1(kProgramBusService);
      const QDBusMessage answer = bus.call(ask, QDBus::Block, kBusTimeoutMs);
      if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
          answer.arguments().first().toBool())
        reason = std::string("the program is running (it owns ") + kProgramBusService +
                 " on the session bus)";
    }
  }
  return reason;
}

// What the child wrote until it closed the pipe, or until the deadline.
std::string ReadAnswer(int fd, pid_t child, int timeoutMs) {
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      // No answer in time: the bus did not answer, as for a call that timed out.
      ::kill(child, SIGKILL);
      return {};
    }
    char chunk[256];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return answer;
    answer.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace

std::string RunInBusChild(const std::function<std::string(QDBusConnection&)>& work, int timeoutMs) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return WithBus(work);
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return WithBus(work);
  }
  if (child == 0) {
    ::close(fds[0]);
    const std::string answer = WithBus(work);
    size_t written = 0;
    while (written < answer.size()) {
      const ssize_t n = ::write(fds[1], answer.data() + written, answer.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  const std::string answer = ReadAnswer(fds[0], child, timeoutMs);
  ::close(fds[0]);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return answer;
}

std::string ProgramRunningReason() {
  // The child's whole life: the bus timeout and the time to connect and end.
  return RunInBusChild(AskBus, kBusTimeoutMs + 2000);
}
