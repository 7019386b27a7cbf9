// Whether the program is running: it owns its well-known name on the session
// bus (docs/DBUS.md). The one place ruvemoctl uses D-Bus.
//
// The question is asked in a child process. Qt's D-Bus support starts a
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
#include <memory>

#include "ctl/ctl_commands.h"
#include "platform/qt/program_bus.h"

namespace {

constexpr int kBusTimeoutMs = 2000;  // the bus daemon answers at once; never wait long
// The child's whole life: the bus timeout and the time to connect and end.
constexpr int kChildTimeoutMs = kBusTimeoutMs + 2000;

std::string AskBus() {
  // Qt's bus connection wants an application object; ruvemoctl has none.
  std::unique_ptr<QCoreApplication> app;
  static int argc = 1;
  static char name[] = "ruvemoctl";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) app = std::make_unique<QCoreApplication>(argc, argv);
  std::string reason;
  {
    const QString connectionName = QStringLiteral("ruvemoctl-check");
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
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
    QDBusConnection::disconnectFromBus(connectionName);
  }
  return reason;
}

// What the child wrote until it closed the pipe, or until the deadline.
std::string ReadAnswer(int fd, pid_t child) {
  std::string answer;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kChildTimeoutMs);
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

std::string ProgramRunningReason() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return AskBus();
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return AskBus();
  }
  if (child == 0) {
    ::close(fds[0]);
    const std::string reason = AskBus();
    size_t written = 0;
    while (written < reason.size()) {
      const ssize_t n = ::write(fds[1], reason.data() + written, reason.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  const std::string reason = ReadAnswer(fds[0], child);
  ::close(fds[0]);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return reason;
}
