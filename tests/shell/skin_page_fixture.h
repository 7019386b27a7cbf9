#pragma once
// A device class's page built headless from its skin file, as the device
// list builds it, beside a simulator on the test's private HID bus.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QWidget>
#include <memory>
#include <string>

#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/resource_manager.h"
#include "panels/toolkit/ui_types.h"
#include "profiles/json_file.h"
#include "shell/control_classes.h"
#include "sim/simulator.h"
#include "tests/shell/qt_app.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/sim_bus.h"

class SkinCallback : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const std::wstring& element) override {
    return CreateMainSkinControl(element, manager);
  }
  CPaintManagerUI* manager = nullptr;
};

class SkinPageTest : public BusFolderTest {
 protected:
  static void SetUpTestSuite() {
    TestApp();
    RegisterControlClasses();
  }
  void SetUp() override {
    BusFolderTest::SetUp();
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    CResourceManager& resources = CResourceManager::GetInstance();
    resources.SetResourcePath(WideFromUtf8(std::string(RUVEMO_SOURCE_DIR) + "/skin/"));
    ASSERT_TRUE(resources.LoadResource(L"res.xml"));
    resources.LoadLanguage(L"lan_en.xml");
    host_ = std::make_unique<QWidget>();
    host_->resize(968, 720);
    manager_.Init(host_.get(), L"device_page");
    callback_.manager = &manager_;
    sim_ = MakeQuickSimulator(Folder());
  }
  void TearDown() override {
    host_.reset();  // the page goes with it
    sim_.reset();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    BusFolderTest::TearDown();
  }
  // The page of `layout`, named `displayName` and bound (null, with a
  // failure, when the layout's root is not a Page).
  template <class Page>
  Page* BuildPage(const wchar_t* layout, const char* displayName) {
    CDialogBuilder builder;
    CControlUI* root = builder.Create(layout, L"", &callback_, &manager_);
    auto* page = dynamic_cast<Page*>(root);
    EXPECT_NE(page, nullptr);
    if (page == nullptr) {
      delete root;
      return nullptr;
    }
    page->setParent(host_.get());
    page->Core().SetDisplayName(displayName);
    page->InitPage();
    return page;
  }

  std::unique_ptr<QWidget> host_;
  CPaintManagerUI manager_;
  SkinCallback callback_;
  std::unique_ptr<CSimulator> sim_;
};
