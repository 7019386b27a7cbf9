#pragma once
// The fixture of the tests of ruvemoctl's device commands: a private HID bus
// with the simulator on it (no device plugged), a data folder of the test's
// own, the shipped data of the source tree, and a session bus address of the
// test's own (nothing there unless a test starts a daemon with
// StartSessionBus), so that the tool finds no running program.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <memory>
#include <string>
#include <vector>

#include "sim/simulator.h"
#include "tests/ctl/ctl_run.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/sim_bus.h"

class CtlSimTest : public SimBusTest {
 protected:
  void SetUp() override {
    SimBusTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    bus_ = "unix:path=" + Folder() + "/session-bus";
  }
  void TearDown() override {
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
      daemon_ = -1;
    }
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    SimBusTest::TearDown();
  }
  CtlRun Run(const std::string& arguments) { return RunCtl(Folder(), bus_, arguments); }

  // Starts a session bus daemon of this test's own at bus_.
  bool StartSessionBus() {
    const std::string socket = Folder() + "/session-bus";
    daemon_ = ::fork();
    if (daemon_ == 0) {
      const std::string address = "--address=" + bus_;
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
               address.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return daemon_ > 0 && WaitFor([&] { return std::filesystem::exists(socket); }, 5000);
  }

  std::string bus_;
  pid_t daemon_ = -1;
};
