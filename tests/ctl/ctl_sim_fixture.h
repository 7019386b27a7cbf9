#pragma once
// ruvemoctl run as a separate process against the simulator on the test's
// private HID bus, with data folders of the test's own and no running
// program to find.

#include <stdlib.h>

#include <memory>
#include <string>

#include "sim/simulator.h"
#include "tests/ctl/ctl_run.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/sim_bus.h"

class CtlSimTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    sim_ = MakeQuickSimulator(Folder());
    // No session bus of this test's own: the tool finds no running program.
    bus_ = "unix:path=" + Folder() + "/session-bus";
  }
  void TearDown() override {
    sim_.reset();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    BusFolderTest::TearDown();
  }
  CtlRun Run(const std::string& arguments) { return RunCtl(Folder(), bus_, arguments); }

  std::unique_ptr<CSimulator> sim_;
  std::string bus_;
};
