#pragma once
// The main window with its skin, headless, beside a simulator on the test's
// private HID bus and a data folder of its own; discovery runs, no device is
// plugged in yet.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "shell/control_classes.h"
#include "shell/main_wnd.h"
#include "shell/quorvane_usb_device.h"
#include "sim/simulator.h"
#include "tests/shell/qt_app.h"
#include "tests/shell/test_main_window.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/sim_bus.h"

class MainWndSimTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    sim = MakeQuickSimulator(Folder());
    window = NewTestMainWindow();
    ASSERT_TRUE(window->Create(nullptr, L"Brivo75", UI_WNDSTYLE_DIALOG, 0, 0, 0, 800, 572));
    ASSERT_TRUE(SpinUntil([&] { return window->Devices() != nullptr; }, 2000));
  }
  void TearDown() override {
    if (window != nullptr) {
      window->Shutdown();
      delete window;
      DrainPostedQuit();
    }
    sim.reset();
    ::unsetenv("XDG_DATA_HOME");
    BusFolderTest::TearDown();
  }

  // The device of a kind once its start-up is done (null when it is not).
  CQuorvaneUSBDevice* Connected(int kind) {
    CQuorvaneUSBDevice* found = nullptr;
    SpinUntil(
        [&] {
          for (CQuorvaneUSBDevice* d : window->Devices()->Devices())
            if (d->Core().GetDeviceKind() == kind && d->Core().Channel().IsOpen() &&
                d->FramesStarted())
              found = d;
          return found != nullptr;
        },
        10000);  // a device's start-up under a thread sanitizer on a busy machine
    return found;
  }

  std::unique_ptr<CSimulator> sim;
  CMainWnd* window = nullptr;
};
