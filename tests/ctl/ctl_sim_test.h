#pragma once
// A test of ruvemoctl against the simulator on a private bus.

#include <string>

#include "tests/ctl/ctl_run.h"
#include "tests/support/sim_bus.h"

class CtlSimTest : public SimBusTest {
 protected:
  // Other tests of the run may own the program's name on the shared session
  // bus; the tool is given a bus address where no bus answers.
  CtlRun Run(const std::string& arguments) {
    return RunCtl(Folder(), "unix:path=" + Folder() + "/no-session-bus", arguments);
  }
};
