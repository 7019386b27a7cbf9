#pragma once
// The program of the build as a process of a test, on the test run's session
// bus, against the test's bus folder and a home folder of its own.

#include <gtest/gtest.h>
#include <signal.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <string>

#include "platform/qt/program_bus.h"
#include "tests/shell/qt_app.h"

// Whether a program owns its name on the session bus.
inline bool ProgramNameOwned() {
  return QDBusConnection::sessionBus().interface()->isServiceRegistered(kProgramBusService);
}

// The program's environment: the test's environment with its debug output on,
// the devices on busFolder, the data, config and state folders under home,
// and no input devices of the machine.
inline QProcessEnvironment ProgramEnvironment(const std::string& busFolder,
                                              const std::string& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("RUVEMO_DEBUG", "1");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("RUVEMO_VHID_DIR", QString::fromStdString(busFolder));
  env.insert("HOME", QString::fromStdString(home));
  env.insert("XDG_DATA_HOME", QString::fromStdString(home + "/data"));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/config"));
  env.insert("XDG_STATE_HOME", QString::fromStdString(home + "/state"));
  env.insert("RUVEMO_INPUT_DIR", "/nonexistent");
  return env;
}

// Starts the program with env and waits until it owns its name; its
// standard error goes to log.
inline void StartProgramProcess(QProcess& program, const QProcessEnvironment& env,
                                QByteArray& log) {
  program.setProcessEnvironment(env);
  program.start(QCoreApplication::applicationDirPath() + "/ruvemo", {});
  ASSERT_TRUE(program.waitForStarted(5000)) << program.errorString().toStdString();
  ASSERT_TRUE(SpinUntil(
      [&] {
        log += program.readAllStandardError();
        return ProgramNameOwned();
      },
      30000))
      << "the program never took its name";
}

// Ends the program (TERM, then a bounded wait); its standard error goes to
// log.
inline void EndProgramProcess(QProcess& program, QByteArray& log) {
  if (program.state() == QProcess::NotRunning) return;
  const qint64 pid = program.processId();
  if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);  // never kill(0) or kill(-1)
  if (!program.waitForFinished(10000)) ADD_FAILURE() << "the program did not end";
  log += program.readAllStandardError();
}
