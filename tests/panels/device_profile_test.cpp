// The profile bar: its controls come from the skin, its combo shows what
// ProfileList.ini holds after every operation (also after a failed write),
// and its tabs follow the device type.

#include "panels/device_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/list.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/json_file.h"
#include "tests/panels/qt_test_env.h"
#include "tests/profiles/read_only.h"
#include "tests/profiles/temp_folder.h"
#include "tests/support/debug_capture.h"

namespace {

// Tests the profile bar that is built from the skin, running against a temporary folder. The
// fixture loads the skin resources and registers the bar's control class. It writes a default
// document to DefaultData/KB.Json and builds a device-type-1 bar over "user/". ExpectInStep is the
// shared check that the combo, the name edit, the list and the bar's UUID all agree with
// ProfileList.ini as it is on disk. Other tests rebuild the bar with MakeBar for other folders and
// types. Some make the folder read-only so that writes fail and the failure paths can be reached.
class DeviceProfileTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    auto& res = CResourceManager::GetInstance();
    res.SetResourcePath(WideFromUtf8(std::string(RUVEMO_SOURCE_DIR) + "/skin/"));
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without the skin.
    ASSERT_TRUE(res.LoadResource(L"res.xml"));
    // This registration happens before MakeBar below asks the dialog builder to create a bar from
    // markup.
    CControlFactory::GetInstance()->RegistControl(L"CDeviceProfileUI",
                                                  [] { return new CDeviceProfileUI(); });
    host_ = std::make_unique<QWidget>();
    // The manager is initialised on the host before any bar is created with &manager_ as its paint
    // manager.
    manager_.Init(host_.get(), L"profile_bar");
    host_->resize(1000, 120);
    // Notifications the manager sends reach recorder_, which the tests query by type
    // ("itemselect", "selectchanged").
    manager_.AddNotifier(&recorder_);
    // The default's Light value of 4 is what the reset step later expects back, after it sets the
    // profile's value to 1.
    WriteDoc("DefaultData/KB.Json",
             R"({"profilename": "", "profileUUID": "", "Device": [{"LightInfo": {"Light": 4}}]})");
    // Every test starts from a type-1 bar over "user/" and gets no profiles until it calls
    // InitProfiles.
    MakeBar("user/", 1);
  }

  void TearDown() override {
    host_.reset();  // the bar goes before its paint manager
    // The bar was parented to host_, so resetting host_ took it along as a Qt child; clearing the
    // pointer keeps it from being used or deleted again.
    bar_ = nullptr;
    TempFolderTest::TearDown();
  }

  // A new bar as the skin has it, over the folder name of the test folder.
  void MakeBar(const std::string& name, int type) {
    // Deleting the old bar first means a rebuild never leaves two bars under host_; on the first
    // call bar_ is null and the delete does nothing.
    delete bar_;
    CDialogBuilder builder;
    // dynamic_cast gives null if the builder produced some other control type, which the next
    // assertion catches.
    bar_ = dynamic_cast<CDeviceProfileUI*>(
        builder.Create(L"<DeviceProfile name=\"DeviceProfileItem\"/>", L"", nullptr, &manager_));
    ASSERT_NE(bar_, nullptr);
    bar_->setParent(host_.get());
    // The combo is fetched again on every rebuild, because the old one went away with the old bar.
    combo_ = bar_->Combo();
    ASSERT_NE(combo_, nullptr);
    // List() cuts dir_'s length off folder_, so folder_ must begin with dir_; with the name
    // "user/" it also ends in a slash, which GetProfilePathAt's expected path relies on.
    folder_ = PathOf(name);
    std::filesystem::create_directories(folder_);
    bar_->SetDeviceType(type);
    // The second path is the default document that ResetProfile rewrites a profile from.
    bar_->SetFolders(folder_, PathOf("DefaultData/KB.Json"));
  }

  // This turns the bar's folder back into a path relative to the test folder; for example, folder_
  // = dir_ + "user/" reads "user/ProfileList.ini".
  Json::Value List() const { return ReadDoc(folder_.substr(dir_.size()) + "ProfileList.ini"); }

  // The texts are read straight from the combo's items, independent of the file, so tests can
  // compare them with fixed expectations.
  std::vector<std::wstring> ComboTexts() const {
    std::vector<std::wstring> texts;
    for (int i = 0; i < combo_->GetCount(); ++i) texts.push_back(combo_->GetItemAt(i)->GetText());
    return texts;
  }

  // The combo holds the list file's names in its order, each item 30 high
  // with the name as its user data; the combo, the name edit and the list
  // agree on the selection.
  void ExpectInStep() const {
    // The file is read fresh on every call, so the check also holds after an operation that failed
    // to write.
    const Json::Value list = List();
    // ASSERT rather than EXPECT, so the loop below never indexes past the file's list.
    ASSERT_EQ(combo_->GetCount(), static_cast<int>(list["profilelist"].size()));
    for (int i = 0; i < combo_->GetCount(); ++i) {
      CControlUI* item = combo_->GetItemAt(i);
      const std::wstring name = WideFromUtf8(list["profilelist"][i]["profilename"].asString());
      EXPECT_EQ(item->GetText(), name) << i;
      EXPECT_EQ(item->GetUserData(), name) << i;
      EXPECT_EQ(item->GetFixedHeight(), CDeviceProfileUI::kItemHeight);
    }
    // The selection must be non-negative, so this check only makes sense after InitProfiles has
    // given the bar a profile.
    const int sel = bar_->GetSelectedIndex();
    EXPECT_EQ(sel, bar_->List().GetSelectedIndex());
    ASSERT_GE(sel, 0);
    EXPECT_EQ(bar_->GetNameEditText(), combo_->GetItemAt(sel)->GetText());
    // The selected entry's UUID is what names that profile's document file ("<UUID>.Json" in the
    // folder).
    EXPECT_EQ(bar_->GetCurrentUUID(), list["profilelist"][sel]["profileUUID"].asString());
  }

  // Members are destroyed in reverse order, which would take manager_ down before host_ and the
  // bar; TearDown resets host_ first so the bar never outlives its manager.
  std::unique_ptr<QWidget> host_;
  CPaintManagerUI manager_;
  CDeviceProfileUI* bar_ = nullptr;
  CComboUI* combo_ = nullptr;
  NotifyRecorder recorder_;
  std::string folder_;
};

TEST_F(DeviceProfileTest, TheSkinGivesEveryControlTheBarUses) {
  for (const wchar_t* name :
       {L"device_profile_combo", L"device_profile_name_edit", L"profile_menu_layout",
        L"device_add_btn", L"device_sub_btn", L"device_copy_btn", L"device_profile_edit_save_btn",
        L"device_import_btn", L"device_export_btn", L"device_reset_btn", L"device_link_btn"})
    EXPECT_NE(bar_->FindSubControl(name), nullptr) << QString::fromWCharArray(name).toStdString();
  for (const wchar_t* tab : CDeviceProfileUI::kTabNames)
    EXPECT_NE(dynamic_cast<COptionUI*>(bar_->FindSubControl(tab)), nullptr)
        << QString::fromWCharArray(tab).toStdString();
  // Hiding and then showing checks both transitions, whatever visibility the skin starts the menu
  // with.
  bar_->ShowProfileMenu(false);
  EXPECT_FALSE(bar_->IsProfileMenuVisible());
  bar_->ShowProfileMenu(true);
  EXPECT_TRUE(bar_->IsProfileMenuVisible());
}

TEST_F(DeviceProfileTest, OperationsKeepTheComboInStepWithTheListFile) {
  ASSERT_TRUE(bar_->InitProfiles());
  // A fresh folder gets one profile, named "profile1".
  EXPECT_EQ(ComboTexts(), (std::vector<std::wstring>{L"profile1"}));
  ExpectInStep();

  // The profile added is the selected one, in the file and in the combo.
  ASSERT_TRUE(bar_->AddProfile());
  // New profiles are named by count: the second is "profile2".
  EXPECT_EQ(ComboTexts(), (std::vector<std::wstring>{L"profile1", L"profile2"}));
  EXPECT_EQ(bar_->GetSelectedIndex(), 1);
  // "profileselect" stores the index of the selected entry, not its name.
  EXPECT_EQ(List()["profileselect"].asInt(), 1);
  ExpectInStep();
  // After a restart the bar shows the same.
  MakeBar("user/", 1);
  // A new bar over the same folder reads the selection back from the file.
  ASSERT_TRUE(bar_->InitProfiles());
  EXPECT_EQ(bar_->GetSelectedIndex(), 1);
  ExpectInStep();

  ASSERT_TRUE(bar_->SelectProfile(1, true));
  ExpectInStep();
  // Exactly one "itemselect" has been recorded in the whole test, so InitProfiles and AddProfile
  // raised none; only a select with true does.
  EXPECT_EQ(recorder_.OfType(L"itemselect").size(), 1u);
  EXPECT_EQ(List()["profileselect"].asInt(), 1);
  // An index outside the list changes nothing.
  EXPECT_FALSE(bar_->SelectProfile(7, false));
  ExpectInStep();

  // The copy goes to the end of the list and is named after the selected profile plus " copy".
  ASSERT_TRUE(bar_->CopyProfile());
  EXPECT_EQ(ComboTexts().back(), L"profile2 copy");
  ExpectInStep();

  // A name that looks like a language id is shown as typed.
  EXPECT_EQ(bar_->RenameProfile(L"message_text_5"), RenameResult::kDone);
  // The rename landed on index 1, so copying left profile2 selected rather than selecting the
  // copy.
  EXPECT_EQ(ComboTexts()[1], L"message_text_5");
  ExpectInStep();
  // "PROFILE1" differs from an existing name only in case and is refused.
  EXPECT_EQ(bar_->RenameProfile(L"PROFILE1"), RenameResult::kRefused);
  EXPECT_EQ(bar_->RenameProfile(L"  "), RenameResult::kBlank);
  // Refused and blank renames are answers, not failures, so no error text is set.
  EXPECT_TRUE(bar_->LastError().empty());
  ExpectInStep();

  // The imported profile is named after the file's stem, "Work", not the document's own
  // "profilename" of "w".
  WriteDoc("in/Work.json", R"({"profilename": "w", "profileUUID": "w", "Device": [{}]})");
  ASSERT_TRUE(bar_->ImportProfile(PathOf("in/Work.json")));
  EXPECT_EQ(ComboTexts().back(), L"Work");
  ExpectInStep();

  // The export carries the selected profile's current name.
  ASSERT_TRUE(bar_->ExportProfile(PathOf("out.json")));
  EXPECT_EQ(ReadDoc("out.json")["profilename"].asString(), "message_text_5");

  // Deleting the selected entry at index 1 leaves three entries, with the first one selected.
  ASSERT_TRUE(bar_->DeleteProfile());
  EXPECT_EQ(ComboTexts(), (std::vector<std::wstring>{L"profile1", L"profile2 copy", L"Work"}));
  EXPECT_EQ(bar_->GetSelectedIndex(), 0);
  ExpectInStep();

  // Reset rewrites the selected profile from the default, keeping its name.
  Json::Value doc = ReadDoc("user/" + bar_->GetCurrentUUID() + ".Json");
  // The value is changed to 1 so that the reset's return to the default's 4 is visible.
  doc["Device"][0]["LightInfo"]["Light"] = 1;
  WriteDoc("user/" + bar_->GetCurrentUUID() + ".Json", doc.toStyledString());
  ASSERT_TRUE(bar_->ResetProfile());
  doc = ReadDoc("user/" + bar_->GetCurrentUUID() + ".Json");
  EXPECT_EQ(doc["Device"][0]["LightInfo"]["Light"].asInt(), 4);
  // The name survives the reset, even though the default document's own "profilename" is empty.
  EXPECT_EQ(doc["profilename"].asString(), "profile1");
  ExpectInStep();

  EXPECT_EQ(bar_->GetProfileCount(), 3);
  // A profile's path is the folder followed by its UUID and ".Json".
  EXPECT_EQ(bar_->GetProfilePathAt(2),
            folder_ + List()["profilelist"][2]["profileUUID"].asString() + ".Json");
}

// Each operation runs while the folder is read-only. It must return false, name the folder in
// LastError, and leave two profiles on screen with the second one selected, exactly as the file
// still has them.
TEST_F(DeviceProfileTest, AFailedWriteLeavesTheComboAsTheFileIsAndSaysWhy) {
  struct Op {
    const char* name;
    std::function<bool(CDeviceProfileUI&)> run;
  };
  WriteDoc("in/Work.json", R"({"profilename": "w", "profileUUID": "w", "Device": [{}]})");
  const std::string import = PathOf("in/Work.json");
  // Rename counts as a success for anything but kFailed, so expecting false here demands kFailed
  // and not a refusal.
  const Op ops[] = {
      {"add", [](CDeviceProfileUI& b) { return b.AddProfile(); }},
      {"delete", [](CDeviceProfileUI& b) { return b.DeleteProfile(); }},
      {"copy", [](CDeviceProfileUI& b) { return b.CopyProfile(); }},
      {"rename",
       [](CDeviceProfileUI& b) { return b.RenameProfile(L"New") != RenameResult::kFailed; }},
      {"import", [&](CDeviceProfileUI& b) { return b.ImportProfile(import); }},
      {"reset", [](CDeviceProfileUI& b) { return b.ResetProfile(); }},
      {"select", [](CDeviceProfileUI& b) { return b.SelectProfile(0, false); }},
  };
  // Two profiles with the second one selected give every operation in the table something to
  // change.
  ASSERT_TRUE(bar_->InitProfiles());
  ASSERT_TRUE(bar_->AddProfile());
  ASSERT_TRUE(bar_->SelectProfile(1, false));
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    {
      ReadOnlyFolder readOnly(folder_);
      // If the folder cannot be made read-only, the failure paths cannot be reached, so the test
      // is skipped instead of failed.
      if (!readOnly.Effective()) GTEST_SKIP() << "cannot make a folder read-only here";
      EXPECT_FALSE(op.run(*bar_));
      EXPECT_NE(bar_->LastError().find(folder_), std::string::npos) << bar_->LastError();
    }
    // Checked after the block, against the list file as the failed operation left it.
    EXPECT_EQ(ComboTexts(), (std::vector<std::wstring>{L"profile1", L"profile2"}));
    EXPECT_EQ(bar_->GetSelectedIndex(), 1);
    ExpectInStep();
  }
  // A pick in the combo that cannot be stored goes back to the stored one.
  combo_->SelectItem(0, false, false);
  {
    ReadOnlyFolder readOnly(folder_);
    // The combo shows index 0, but storing that selection fails, so the bar goes back to the
    // stored index 1.
    EXPECT_FALSE(bar_->SelectProfile(bar_->GetSelectedIndex(), false));
  }
  EXPECT_EQ(bar_->GetSelectedIndex(), 1);
  ExpectInStep();
}

// A page whose bar was never given its device folder: every operation does
// nothing, says so in the debug output, and writes nothing anywhere (the
// working folder least of all).
TEST_F(DeviceProfileTest, ABarWithoutItsFolderDoesNothing) {
  // The bar is built by hand so that SetFolders is never called and it has no device folder.
  delete bar_;
  CDialogBuilder builder;
  bar_ = dynamic_cast<CDeviceProfileUI*>(
      builder.Create(L"<DeviceProfile name=\"DeviceProfileItem\"/>", L"", nullptr, &manager_));
  ASSERT_NE(bar_, nullptr);
  bar_->setParent(host_.get());
  bar_->SetDeviceType(3);
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path work = PathOf("work");
  std::filesystem::create_directories(work);
  // The working directory moves to an empty folder, so any file written relative to it would show
  // up in work and fail the is_empty check below.
  std::filesystem::current_path(work);
  WriteDoc("in/Work.json", R"({"profilename": "w", "profileUUID": "w", "Device": [{}]})");
  DebugCapture debug;
  EXPECT_FALSE(bar_->InitProfiles());
  EXPECT_FALSE(bar_->AddProfile());
  EXPECT_FALSE(bar_->CopyProfile());
  EXPECT_FALSE(bar_->DeleteProfile());
  EXPECT_FALSE(bar_->CanDeleteProfile());
  // Without a folder, a rename is refused rather than reported as failed.
  EXPECT_EQ(bar_->RenameProfile(L"New"), RenameResult::kRefused);
  EXPECT_FALSE(bar_->ImportProfile(PathOf("in/Work.json")));
  EXPECT_FALSE(bar_->ExportProfile(PathOf("out.json")));
  EXPECT_FALSE(bar_->ResetProfile());
  EXPECT_FALSE(bar_->SelectProfile(0, false));
  EXPECT_EQ(bar_->GetProfileCount(), 0);
  // The working directory is restored before the checks, so a failing check cannot leave later
  // tests running from work.
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::is_empty(work));
  EXPECT_FALSE(std::filesystem::exists(PathOf("out.json")));
  // Doing nothing is not an error here, so LastError stays empty; the reason goes only to the
  // debug output.
  EXPECT_TRUE(bar_->LastError().empty());
  EXPECT_EQ(bar_->Combo()->GetCount(), 0);
  EXPECT_TRUE(debug.Contains("AddProfile ignored, the bar has no device folder"));
}

// Each device type gets a fresh bar in its own folder, and its visible tabs are compared in
// kTabNames order. Then SelectOperationTab must select exactly one tab, without raising
// "selectchanged".
TEST_F(DeviceProfileTest, TabsFollowTheDeviceTypeAndOneIsSelected) {
  struct Case {
    int type;
    std::vector<std::wstring> shown;
  };
  // These are the five tabs that types 2, 6 and 9 show.
  const std::vector<std::wstring> skin = {L"deng_Op_tab", L"key_Op_tab", L"macro_Op_tab",
                                          L"system_Op_tab", L"cursor_Op_tab"};
  const Case cases[] = {
      {1, {L"deng_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab"}},
      {2, skin},
      {6, skin},
      {3, {L"deng_Op_tab"}},
      {5, {L"deng_Op_tab"}},
      {4, {L"deng_Op_tab", L"system_Op_tab"}},
      {7, {L"deng_Op_tab", L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab"}},
      {9, skin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // A separate folder per type keeps each bar's profiles apart.
    MakeBar("type" + std::to_string(c.type) + "/", c.type);
    ASSERT_TRUE(bar_->InitProfiles());
    std::vector<std::wstring> shown;
    for (const wchar_t* tab : CDeviceProfileUI::kTabNames)
      if (bar_->FindSubControl(tab)->IsVisible()) shown.push_back(tab);
    EXPECT_EQ(shown, c.shown);
  }
  // Tab numbers start at 1: for example, n = 3 must select kTabNames[2] and no other tab.
  for (int n = 1; n <= 8; ++n) {
    bar_->SelectOperationTab(n);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(dynamic_cast<COptionUI*>(bar_->FindSubControl(CDeviceProfileUI::kTabNames[i]))
                    ->IsSelected(),
                i + 1 == n);
  }
  // Selecting tabs from code raises no "selectchanged" notification.
  EXPECT_TRUE(recorder_.OfType(L"selectchanged").empty());
}

// Linked profiles carry a mark in the combo's list, never in their names,
// and the link button says what the selected profile follows and how the
// application in front is known; a link that could not be written shows
// nothing new.
TEST_F(DeviceProfileTest, LinkedProfilesAreMarkedAndTheLinkButtonSaysWhatTheyFollow) {
  // The English texts are loaded so that the tooltip can be matched against "Not linked".
  ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(L"lan_en.xml"));
  // The tooltip has to name this method, which is checked below as "X11".
  CDeviceProfileUI::SetFrontAppMethod(FrontAppMethod::kX11);
  ASSERT_TRUE(bar_->InitProfiles());
  ASSERT_TRUE(bar_->AddProfile());
  CControlUI* button = bar_->FindSubControl(L"device_link_btn");
  ASSERT_NE(button, nullptr);
  // An item counts as marked when it has a background image, which leaves its text untouched.
  auto marked = [&](int i) { return !combo_->GetItemAt(i)->GetBkImage().empty(); };
  auto tip = [&] { return Utf8FromWide(button->GetToolTip()); };

  EXPECT_FALSE(marked(0) || marked(1));
  EXPECT_NE(tip().find("Not linked"), std::string::npos) << tip();
  EXPECT_NE(tip().find("X11"), std::string::npos) << tip();

  // The link is given to index 1, which is not the only profile, so the mark has to land on the
  // right item.
  ASSERT_TRUE(bar_->LinkProfile(1, "org.example.Game"));
  EXPECT_FALSE(marked(0));
  EXPECT_TRUE(marked(1));
  EXPECT_EQ(ComboTexts(), (std::vector<std::wstring>{L"profile1", L"profile2"}));
  // Linking leaves the stored name as it was.
  EXPECT_EQ(List()["profilelist"][1]["profilename"].asString(), "profile2");
  EXPECT_NE(tip().find("org.example.Game"), std::string::npos) << tip();
  ExpectInStep();

  {
    ReadOnlyFolder readOnly(folder_);
    if (!readOnly.Effective()) GTEST_SKIP() << "cannot make a folder read-only here";
    // Both link changes need a write, so with the folder read-only they fail.
    EXPECT_FALSE(bar_->UnlinkProfile(1));
    EXPECT_FALSE(bar_->LinkProfile(0, "supertux2"));
  }
  // The marks and the tooltip still show the link that is stored.
  EXPECT_FALSE(marked(0));
  EXPECT_TRUE(marked(1));
  EXPECT_NE(tip().find("org.example.Game"), std::string::npos) << tip();

  // Run again with the folder writable, the same unlink succeeds.
  ASSERT_TRUE(bar_->UnlinkProfile(1));
  EXPECT_FALSE(marked(1));
  EXPECT_NE(tip().find("Not linked"), std::string::npos) << tip();
}

}  // namespace
