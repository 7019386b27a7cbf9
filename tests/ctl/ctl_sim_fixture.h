#pragma once
// The fixture of the tests of ruvemoctl's device commands: a private HID bus
// with the simulator on it (no device plugged), a data folder of the test's
// own, the shipped data of the source tree, and a session bus address of the
// test's own (nothing there unless a test starts a daemon), so that the tool
// finds no running program.

#include <gtest/gtest.h>
#include <stdlib.h>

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
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    SimBusTest::TearDown();
  }
  CtlRun Run(const std::string& arguments) { return RunCtl(Folder(), bus_, arguments); }

  std::string bus_;
};
