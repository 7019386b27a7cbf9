// The shooting-assist panel built from the skin over a user and a default
// folder: the gun files made sure of at binding, the bullet editor read from
// and written back into its six events, the selection at the ends of the
// burst, and the file copies (reset, import, export) that change nothing
// when their source cannot be read or their write fails.

#include "panels/shoot_control.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "panels/toolkit/button.h"
#include "panels/toolkit/container.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/json_file.h"
#include "tests/panels/qt_test_env.h"
#include "tests/profiles/read_only.h"
#include "tests/profiles/temp_folder.h"

namespace {

// Bullet b of the test's own gun files: distinct values in every field.
struct Bullet {
  // Direction flags. In BulletEvents a true left makes both horizontal events' Action "down", and
  // a true up does the same for the vertical ones. False writes "up" instead.
  bool left;
  bool up;
  int x;
  int y;
  int delay;
};
// Gives every gun and bullet values that differ, so a bullet read from the wrong slot or gun shows
// up. For example, gun 1, bullet 3 gives left false (3 % 2 is 1), up true (3 % 3 is 0), x 13, y 7
// and delay 104.
Bullet TestBullet(int gun, int b) {
  return {b % 2 == 0, b % 3 == 0, gun * 10 + b, 2 * b + 1, 100 + gun + b};
}

// One event object with exactly the four keys the gun files use. Comparisons with saved events are
// whole-object, so a stray or missing key would fail them.
Json::Value Event(const char* action, int button, int delay, int type) {
  Json::Value e(Json::objectValue);
  e["Action"] = action;
  e["Button"] = button;
  e["Delay"] = delay;
  e["Type"] = type;
  return e;
}

// The six events a bullet is written as.
Json::Value BulletEvents(const Bullet& b) {
  // h and v are shared by the movement event and its matching zero-return event, so one direction
  // flag sets the Action of two events.
  const char* h = b.left ? "down" : "up";
  const char* v = b.up ? "down" : "up";
  Json::Value events(Json::arrayValue);
  // Events 0 and 1 are the same for every bullet (Button 1, Type 1). Event 2 carries x (Type 4,
  // Delay 5), event 3 carries y with the bullet's own delay (Type 5), and events 4 and 5 move by
  // zero in the same directions.
  events.append(Event("down", 1, 10, 1));
  events.append(Event("up", 1, 0, 1));
  events.append(Event(h, b.x, 5, 4));
  events.append(Event(v, b.y, b.delay, 5));
  events.append(Event(h, 0, 0, 4));
  events.append(Event(v, 0, 0, 5));
  return events;
}

// Version and Note are keys the panel does not edit; the save tests check they survive. Events
// holds kBullets groups of six, in bullet order, so bullet b starts at event 6 * b.
Json::Value GunDoc(int gun) {
  Json::Value doc(Json::objectValue);
  doc["Version"] = 64;
  doc["Note"] = "kept as read";
  // The reference is bound to the array inside doc, so the appends below land in the document and
  // not in a copy.
  Json::Value& events = doc["Events"] = Json::Value(Json::arrayValue);
  for (int b = 0; b < CShootControlUI::kBullets; ++b)
    for (const Json::Value& e : BulletEvents(TestBullet(gun, b))) events.append(e);
  return doc;
}

// A failed read is reported as a test failure naming the path, and the function then returns
// whatever ReadFileBytes left in the string. Callers compare whole files byte for byte.
std::string Bytes(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(path, bytes)) << path;
  return bytes;
}

// Each test gets a temporary folder holding a user folder and a default folder, a host widget, a
// paint manager, and a recorder of the manager's notifications.
class ShootControlTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    auto& res = CResourceManager::GetInstance();
    // Skin resources come from the source tree's skin folder. res.xml must load, or no layout the
    // panel builds from can be found.
    res.SetResourcePath(WideFromUtf8(std::string(RUVEMO_SOURCE_DIR) + "/skin/"));
    ASSERT_TRUE(res.LoadResource(L"res.xml"));
    // Registered under the class name so that a ShootControl element in the builder's layout is
    // made as a CShootControlUI; Build relies on this for its dynamic_cast.
    CControlFactory::GetInstance()->RegistControl(L"CShootControlUI",
                                                  [] { return new CShootControlUI(); });
    user_ = PathOf("user/");
    defaults_ = PathOf("defaults/");
    std::filesystem::create_directories(user_);
    std::filesystem::create_directories(defaults_);
    // The shipped defaults, and user files of the test's own values.
    for (int gun = 0; gun < CShootControlUI::kGuns; ++gun) {
      // The default folder gets the shipped files unchanged, while the user folder gets GunDoc
      // files. The two differ, so a test can tell a kept user file from one replaced by its
      // default.
      const std::string name = "ShootData_" + std::to_string(gun) + ".Shoot";
      std::filesystem::copy_file(std::string(RUVEMO_SOURCE_DIR) + "/DefaultData/" + name,
                                 defaults_ + name);
      // WriteJson reports success as 0; a setup that could not write a gun file stops the test
      // here.
      ASSERT_EQ(WriteJson(user_ + name, GunDoc(gun)), 0);
    }
    host_ = std::make_unique<QWidget>();
    manager_.Init(host_.get(), L"shoot_panel");
    // The host size matches the panel geometry Build gives it, which the layout test checks
    // against the full 968 by 350 page.
    host_->resize(968, 350);
    manager_.AddNotifier(&recorder_);
  }
  void TearDown() override {
    host_.reset();  // the panel goes before its paint manager
    // panel_ pointed at a child of the host just destroyed, so it is cleared, not left dangling.
    panel_ = nullptr;
    TempFolderTest::TearDown();
  }

  // The panel as the mouse page builds it: folders, Bind, gun 0, bullet 0.
  void Build() {
    // The builder makes the panel from an inline layout string rather than a file. Both folders
    // are set before Bind, which reads and checks the gun files, and a gun and bullet are then
    // chosen so the editor holds gun 0, bullet 0 at the start of each test.
    CDialogBuilder builder;
    panel_ = dynamic_cast<CShootControlUI*>(
        builder.Create(L"<ShootControl name=\"ShootControlItem\"/>", L"", nullptr, &manager_));
    ASSERT_NE(panel_, nullptr);
    panel_->setParent(host_.get());
    panel_->setGeometry(0, 0, 968, 350);
    panel_->SetUserFolder(user_);
    panel_->SetDefaultFolder(defaults_);
    panel_->Bind();
    ASSERT_TRUE(panel_->IsBound());
    panel_->SelectGun(0);
    panel_->SelectBullet(0);
  }

  // Searches only inside the panel. A missing name or a control of another type is reported as a
  // failure naming the control, and nullptr is returned.
  template <typename T>
  T* Find(const wchar_t* name) const {
    auto* c = dynamic_cast<T*>(panel_->FindSubControl(name));
    EXPECT_NE(c, nullptr) << Utf8FromWide(name);
    return c;
  }
  // Unlike Find, this records no failure. It serves loops that build names such as bullet_op_3 and
  // check selection state.
  COptionUI* Option(const std::wstring& name) const {
    return dynamic_cast<COptionUI*>(panel_->FindSubControl(name));
  }
  // What the editor shows.
  Bullet Shown() const {
    auto* x = Find<COptionUI>(L"bullet_x_check");
    auto* y = Find<COptionUI>(L"bullet_y_check");
    return {x->IsSelected(), y->IsSelected(), std::stoi(Find<CEditUI>(L"bullet_x_eidt")->GetText()),
            std::stoi(Find<CEditUI>(L"bullet_y_eidt")->GetText()),
            std::stoi(Find<CEditUI>(L"bullet_delay_eidt")->GetText())};
  }
  // The user puts these values into the editor (no edit has lost the focus).
  void Type(const Bullet& b) {
    Find<COptionUI>(L"bullet_x_check")->Selected(b.left, false);
    Find<COptionUI>(L"bullet_y_check")->Selected(b.up, false);
    Find<CEditUI>(L"bullet_x_eidt")->SetText(std::to_wstring(b.x));
    Find<CEditUI>(L"bullet_y_eidt")->SetText(std::to_wstring(b.y));
    Find<CEditUI>(L"bullet_delay_eidt")->SetText(std::to_wstring(b.delay));
  }
  // The user-folder file for a gun; DefaultGun is the same name in the default folder.
  std::string Gun(int gun) const { return user_ + "ShootData_" + std::to_string(gun) + ".Shoot"; }
  std::string DefaultGun(int gun) const {
    return defaults_ + "ShootData_" + std::to_string(gun) + ".Shoot";
  }

  std::string user_;
  std::string defaults_;
  std::unique_ptr<QWidget> host_;
  CPaintManagerUI manager_;
  // Not owned here. The panel is parented to host_ in Build and goes with it.
  CShootControlUI* panel_ = nullptr;
  NotifyRecorder recorder_;
};

// Field by field, so a failure names the field that differs rather than the whole struct.
void ExpectBullet(const Bullet& shown, const Bullet& expected) {
  EXPECT_EQ(shown.left, expected.left);
  EXPECT_EQ(shown.up, expected.up);
  EXPECT_EQ(shown.x, expected.x);
  EXPECT_EQ(shown.y, expected.y);
  EXPECT_EQ(shown.delay, expected.delay);
}

// Guns 0 to 3 get the four broken cases in order: no file, an empty file, truncated JSON, and a
// JSON array where an object is expected.
TEST_F(ShootControlTest, BindResetsEachGunWhoseFileIsNotADocumentFromTheDefault) {
  struct Case {
    const char* what;
    const char* content;  // nullptr: no file
  };
  const Case cases[] = {
      {"missing", nullptr},
      {"empty", ""},
      {"malformed", "{\"Events\": ["},
      {"not an object", "[1, 2, 3]"},
  };
  for (int gun = 0; gun < 4; ++gun) {
    std::filesystem::remove(Gun(gun));
    if (cases[gun].content != nullptr)
      std::ofstream(Gun(gun), std::ios::binary) << cases[gun].content;
  }
  // Discards any set-aside records made so far, so the list read after Build holds only what Bind
  // moved.
  TakeSetAsideFiles();
  Build();
  EXPECT_TRUE(panel_->LastError().empty()) << panel_->LastError();
  // A file that was there is kept beside the default that took its place.
  const std::vector<SetAsideFile> moved = TakeSetAsideFiles();
  // Three, not four: gun 0 had no file to set aside.
  ASSERT_EQ(moved.size(), 3u);
  for (int gun = 0; gun < 4; ++gun) {
    SCOPED_TRACE(cases[gun].what);
    EXPECT_EQ(Bytes(Gun(gun)), Bytes(DefaultGun(gun)));
    if (gun == 0) continue;
    // Records come in gun order starting from gun 1, so gun g's record is at index g - 1. Each
    // keeps the exact bytes the broken file had.
    EXPECT_EQ(moved[gun - 1].original, Gun(gun));
    EXPECT_EQ(Bytes(moved[gun - 1].aside), cases[gun].content);
  }
}

TEST_F(ShootControlTest, OnlyRegularFilesAreExchangedAndNoLinkLeadsAWriteOutOfTheFolder) {
  // This file sits in the temporary folder's root, outside the user folder. It is a valid object
  // document, so a link to it is not a broken file.
  std::ofstream(PathOf("outside.shoot"), std::ios::binary) << "{\"Events\": []}";
  std::filesystem::remove(Gun(2));
  std::filesystem::create_symlink(PathOf("outside.shoot"), Gun(2));
  // A FIFO. Opening one waits for the other end, so the import and export below are expected to
  // refuse it by its type.
  ASSERT_EQ(::mkfifo(PathOf("pipe.shoot").c_str(), 0600), 0);
  Build();
  panel_->SelectGun(0);
  const std::string gun = Bytes(Gun(0));
  EXPECT_FALSE(panel_->ExportGun(PathOf("pipe.shoot")));
  EXPECT_EQ(panel_->LastError(), PathOf("pipe.shoot") + ": not a regular file");
  EXPECT_FALSE(panel_->ImportGun(PathOf("pipe.shoot")));
  EXPECT_EQ(panel_->LastError(), PathOf("pipe.shoot") + ": not a regular file");
  // The pipe is still a pipe and gun 0's file is untouched, so neither refused call wrote
  // anywhere.
  EXPECT_TRUE(std::filesystem::is_fifo(PathOf("pipe.shoot")));
  EXPECT_EQ(Bytes(Gun(0)), gun);

  // Gun 2's file stands for a file outside the folder: a saved bullet
  // replaces the link, never that file.
  panel_->SelectGun(2);
  panel_->SelectBullet(0);
  // Bullet 0 of gun 2 is saved through the link. The file outside must keep its bytes, and the
  // link itself must give way to a regular file that holds the save.
  Type({true, true, 1, 2, 3});
  ASSERT_TRUE(panel_->SaveBullet()) << panel_->LastError();
  EXPECT_EQ(Bytes(PathOf("outside.shoot")), "{\"Events\": []}");
  EXPECT_FALSE(std::filesystem::is_symlink(Gun(2)));
  ExpectBullet(Shown(), {true, true, 1, 2, 3});
}

TEST_F(ShootControlTest, TheEditorShowsAndSavesTheBulletsSixEventsOnly) {
  Build();
  // Every gun's files were readable: Bind kept them, and the editor shows
  // each bullet as the file holds it.
  for (int gun : {0, 3}) {
    panel_->SelectGun(gun);
    for (int b : {0, 1, 3, 29}) {
      SCOPED_TRACE(testing::Message() << "gun " << gun << " bullet " << b);
      panel_->SelectBullet(b);
      ExpectBullet(Shown(), TestBullet(gun, b));
    }
  }
  // Each direction of both checks, and the edits' extremes.
  const Bullet typed[] = {
      {true, false, 7, 12, 95},
      {false, true, 0, 255, 0},
      {true, true, 255, 0, 65535},
      {false, false, 3, 4, 1},
  };
  // Bullet 3 of gun 2 covers events 18 to 23 (6 * 3 up to 6 * 3 + 5), the only ones the loop below
  // lets change.
  panel_->SelectGun(2);
  panel_->SelectBullet(3);
  for (const Bullet& b : typed) {
    const Json::Value before = ReadJson(Gun(2));
    Type(b);
    ASSERT_TRUE(panel_->SaveBullet()) << panel_->LastError();
    const Json::Value after = ReadJson(Gun(2));
    // The count stays at 180: a save rewrites its six events in place and neither adds nor drops
    // any.
    ASSERT_EQ(after["Events"].size(), 180u);
    const Json::Value six = BulletEvents(b);
    for (Json::ArrayIndex i = 0; i < 180; ++i) {
      if (i >= 18 && i < 24)
        EXPECT_EQ(after["Events"][i], six[i - 18]) << i;
      else
        EXPECT_EQ(after["Events"][i], before["Events"][i]) << i;
    }
    EXPECT_EQ(after["Note"], "kept as read");
    EXPECT_EQ(after["Version"], 64);
    // Written as the events say, read back as saved.
    panel_->SelectBullet(4);
    panel_->SelectBullet(3);
    ExpectBullet(Shown(), b);
  }
  // The other guns' files are untouched.
  for (int gun : {0, 1, 3}) EXPECT_EQ(ReadJson(Gun(gun)), GunDoc(gun)) << gun;
}

TEST_F(ShootControlTest, SavingIntoAShortFileKeepsItsEventsAndFillsTheGap) {
  // A file holding only bullet 0's two fixed click events, plus an extra key the panel has no use
  // for.
  Json::Value doc(Json::objectValue);
  doc["Events"] = Json::Value(Json::arrayValue);
  doc["Events"].append(Event("down", 1, 10, 1));
  doc["Events"].append(Event("up", 1, 0, 1));
  doc["Extra"] = Json::Value(Json::arrayValue);
  ASSERT_EQ(WriteJson(Gun(0), doc), 0);
  Build();
  // Missing events read as zero and "up".
  ExpectBullet(Shown(), {false, false, 0, 0, 0});
  // Bullet 3 needs events 18 to 23, which lie past the end of this two-event file.
  panel_->SelectBullet(3);
  const Bullet b{true, true, 9, 8, 77};
  Type(b);
  ASSERT_TRUE(panel_->SaveBullet()) << panel_->LastError();
  const Json::Value after = ReadJson(Gun(0));
  // The array grows just to the end of bullet 3 (4 * 6 = 24), not to a full gun's worth.
  ASSERT_EQ(after["Events"].size(), 24u);
  EXPECT_EQ(after["Events"][0], doc["Events"][0]);
  EXPECT_EQ(after["Events"][1], doc["Events"][1]);
  // Bullets 1 and 2 (and the rest of bullet 0) hold no movement.
  const Json::Value still = BulletEvents({false, false, 0, 0, 0});
  // Indices 2 to 17 follow the still pattern by position within their bullet. For example, event 8
  // is still[2], the horizontal event with x 0 and Action "up", and events 6 and 7 are the fixed
  // click pair.
  for (Json::ArrayIndex i = 2; i < 18; ++i) EXPECT_EQ(after["Events"][i], still[i % 6]) << i;
  for (Json::ArrayIndex i = 18; i < 24; ++i)
    EXPECT_EQ(after["Events"][i], BulletEvents(b)[i - 18]) << i;
  // The unknown key survives the rewrite.
  EXPECT_TRUE(after["Extra"].isArray());
}

TEST_F(ShootControlTest, SelectionStaysInsideTheGunsAndTheBurstWithoutNotifying) {
  Build();
  // The bullet number label and the tab layout whose page follows the chosen gun.
  auto* index = Find<CControlUI>(L"bullet_select_index");
  auto* pages = Find<CTabLayoutUI>(L"shoot_image_display_switch");
  // Cleared after Build, so only notifications raised by the steps below are counted.
  recorder_.seen.clear();
  struct Step {
    const char* what;
    std::function<void()> run;
    int bullet;
  };
  // Previous on the first bullet and Next on the last stay put. Indices past either end land on 0
  // or 29, so 40 gives 29 and -3 gives 0.
  const Step steps[] = {
      {"prev on the first", [&] { panel_->PreviousBullet(); }, 0},
      {"next", [&] { panel_->NextBullet(); }, 1},
      {"to the last", [&] { panel_->SelectBullet(29); }, 29},
      {"next on the last", [&] { panel_->NextBullet(); }, 29},
      {"prev", [&] { panel_->PreviousBullet(); }, 28},
      {"past the end", [&] { panel_->SelectBullet(40); }, 29},
      {"before the start", [&] { panel_->SelectBullet(-3); }, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    EXPECT_EQ(panel_->CurrentBullet(), step.bullet);
    // The label counts from 1: bullet 28 shows "29".
    EXPECT_EQ(index->GetText(), std::to_wstring(step.bullet + 1));
    for (int n = 0; n < 30; ++n)
      EXPECT_EQ(Option(L"bullet_op_" + std::to_wstring(n))->IsSelected(), n == step.bullet) << n;
    // The editor follows each move. For example, bullet 28 of gun 0 shows left true, up false, x
    // 28, y 57 and delay 128.
    ExpectBullet(Shown(), TestBullet(0, step.bullet));
  }
  for (int gun : {2, 9, -1}) {
    panel_->SelectGun(gun);
    // Guns 2, 9 and -1 are expected to land on 2, 3 and 0.
    const int expected = std::clamp(gun, 0, 3);
    EXPECT_EQ(panel_->CurrentGun(), expected);
    EXPECT_EQ(pages->GetCurSel(), expected);
    for (int n = 0; n < 4; ++n)
      EXPECT_EQ(Option(L"shoot_gun_op_" + std::to_wstring(n))->IsSelected(), n == expected) << n;
  }
  // None of the selection calls above raised selectchanged, though they changed which options are
  // selected.
  EXPECT_TRUE(recorder_.OfType(L"selectchanged").empty());
}

TEST_F(ShootControlTest, ADirectionChangedOnlyChangesItsTextUntilTheBulletIsSaved) {
  Build();
  // Bullet 1 of gun 0 has both flags false, so its file holds "up" for both movements.
  panel_->SelectBullet(1);  // right and down in the file
  auto* x = Find<COptionUI>(L"bullet_x_check");
  auto* y = Find<COptionUI>(L"bullet_y_check");
  // GetRawText gives the text id before any language lookup, so the check does not depend on the
  // loaded language.
  EXPECT_EQ(x->GetRawText(), L"mouse_move_to_right_text");
  EXPECT_EQ(y->GetRawText(), L"mouse_move_to_down_text");
  const std::string before = Bytes(Gun(0));
  x->Selected(true, false);
  y->Selected(true, false);
  // The texts follow the checks once ShowCheckTexts runs, while the file's bytes stay as they were
  // until the save.
  panel_->ShowCheckTexts();
  EXPECT_EQ(x->GetRawText(), L"mouse_move_to_left_text");
  EXPECT_EQ(y->GetRawText(), L"mouse_move_to_up_text");
  EXPECT_EQ(Bytes(Gun(0)), before);
  ASSERT_TRUE(panel_->SaveBullet());
  const Json::Value events = ReadJson(Gun(0))["Events"];
  // Events 8 to 11 are bullet 1's two movement events and its two zero-return events; both flags
  // set makes all four "down".
  for (int e : {8, 9, 10, 11}) EXPECT_EQ(events[e]["Action"], "down") << e;
}

TEST_F(ShootControlTest, CopiesAreByteForByteAndAnUnreadableSourceChangesNothing) {
  // Bytes no writer of ours would make: the copies must not reformat them.
  const std::string odd = "{\"Events\":[],   \"Version\":64}\n\n";
  std::ofstream(DefaultGun(1), std::ios::binary) << odd;
  std::ofstream(PathOf("in.shoot"), std::ios::binary) << odd;
  std::ofstream(PathOf("not_json.shoot"), std::ios::binary) << "recoil";
  // An earlier export is already at the target, so the export case checks that it is replaced.
  std::ofstream(PathOf("out.shoot"), std::ios::binary) << "old export";
  // A folder with a file's name, for the import that must refuse a non-file.
  std::filesystem::create_directories(PathOf("folder.shoot"));
  Build();
  panel_->SelectGun(1);
  struct Case {
    const char* what;
    std::function<bool()> run;
    std::string target;
    bool ok;
  };
  // Reset copies gun 1's default into the user file, import copies in.shoot there, and export
  // copies the user file out. Each is expected to give exactly the odd bytes.
  const Case copies[] = {
      {"reset", [&] { return panel_->ResetGun(1); }, Gun(1), true},
      {"import", [&] { return panel_->ImportGun(PathOf("in.shoot")); }, Gun(1), true},
      {"export", [&] { return panel_->ExportGun(PathOf("out.shoot")); }, PathOf("out.shoot"), true},
  };
  for (const Case& c : copies) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh GunDoc user file. For export the user file itself is then made
    // the odd bytes, so the exported bytes can be checked against them.
    ASSERT_EQ(WriteJson(Gun(1), GunDoc(1)), 0);
    if (std::string(c.what) == "export") std::ofstream(Gun(1), std::ios::binary) << odd;
    EXPECT_TRUE(c.run()) << panel_->LastError();
    EXPECT_EQ(Bytes(c.target), odd);
    // The editor shows the copied file: no events, zeros.
    if (c.target == Gun(1)) ExpectBullet(Shown(), {false, false, 0, 0, 0});
  }

  ASSERT_EQ(WriteJson(Gun(1), GunDoc(1)), 0);
  const std::string gun = Bytes(Gun(1));
  // Without its default, a reset of gun 1 has nothing to copy.
  std::filesystem::remove(DefaultGun(1));
  const Case refused[] = {
      {"reset without its default", [&] { return panel_->ResetGun(1); }, Gun(1), false},
      {"import of a missing file", [&] { return panel_->ImportGun(PathOf("none.shoot")); }, Gun(1),
       false},
      {"import of a folder", [&] { return panel_->ImportGun(PathOf("folder.shoot")); }, Gun(1),
       false},
      {"import of what is not a document",
       [&] { return panel_->ImportGun(PathOf("not_json.shoot")); }, Gun(1), false},
      {"import without a path", [&] { return panel_->ImportGun(""); }, Gun(1), false},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    // Each refused call returns false and leaves the user file's bytes as they were.
    EXPECT_FALSE(c.run());
    EXPECT_EQ(Bytes(Gun(1)), gun);
  }
  EXPECT_TRUE(panel_->LastError().empty());  // an empty path is no failure
  // A missing file is a failure, and its message names the file.
  EXPECT_FALSE(panel_->ImportGun(PathOf("none.shoot")));
  EXPECT_NE(panel_->LastError().find("none.shoot"), std::string::npos) << panel_->LastError();

  // An export whose gun file is gone leaves the old export.
  std::filesystem::remove(Gun(1));
  std::ofstream(PathOf("out.shoot"), std::ios::binary) << "old export";
  // With the user file removed the export has no source. It fails with a message and the earlier
  // export keeps its bytes.
  EXPECT_FALSE(panel_->ExportGun(PathOf("out.shoot")));
  EXPECT_FALSE(panel_->LastError().empty());
  EXPECT_EQ(Bytes(PathOf("out.shoot")), "old export");
}

TEST_F(ShootControlTest, AFailedWriteIsReportedAndKeepsTheOldFile) {
  Build();
  // A valid import source, so the import case below fails only at its write.
  std::ofstream(PathOf("in.shoot"), std::ios::binary) << "{\"Events\": []}";
  // Values are typed into bullet 2 so the save case has something new to write.
  panel_->SelectBullet(2);
  Type({true, true, 1, 2, 3});
  const std::string gun = Bytes(Gun(0));
  struct Case {
    const char* what;
    std::function<bool()> run;
  };
  const Case cases[] = {
      {"save", [&] { return panel_->SaveBullet(); }},
      {"reset", [&] { return panel_->ResetGun(0); }},
      {"import", [&] { return panel_->ImportGun(PathOf("in.shoot")); }},
  };
  {
    // Write access to the user folder is taken away only inside this block. Where it cannot be,
    // the test is skipped rather than run against a writable folder.
    ReadOnlyFolder readOnly(user_);
    if (!readOnly.Effective()) GTEST_SKIP() << "cannot make a folder read-only here";
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_FALSE(c.run());
      // Each failure is reported with the gun file's path, and the file keeps its earlier bytes.
      EXPECT_NE(panel_->LastError().find(Gun(0)), std::string::npos) << panel_->LastError();
      EXPECT_EQ(Bytes(Gun(0)), gun);
    }
  }
  std::filesystem::create_directories(PathOf("out"));
  // Export into a folder that cannot be written must fail, name the target, and leave no file
  // behind.
  ReadOnlyFolder readOnly(PathOf("out"));
  EXPECT_FALSE(panel_->ExportGun(PathOf("out/gun.shoot")));
  EXPECT_NE(panel_->LastError().find("out/gun.shoot"), std::string::npos) << panel_->LastError();
  EXPECT_FALSE(std::filesystem::exists(PathOf("out/gun.shoot")));
}

TEST_F(ShootControlTest, EveryControlFitsThePageArea) {
  Build();
  host_->show();
  // Events are processed so that showing the host lays out the panel before geometry is read.
  QApplication::processEvents();
  const QRect area = panel_->rect();
  ASSERT_EQ(area.size(), QSize(968, 350));
  int shown = 0;
  // findChildren searches the whole tree, so nested controls are checked too. Controls hidden
  // relative to the panel, such as pages of unchosen guns, are skipped.
  for (CControlUI* c : panel_->findChildren<CControlUI*>()) {
    if (!c->isVisibleTo(panel_)) continue;
    ++shown;
    const QRect place(c->mapTo(panel_, QPoint(0, 0)), c->size());
    EXPECT_TRUE(area.contains(place)) << Utf8FromWide(c->GetName()) << " at " << place.x() << ","
                                      << place.y() << " " << place.width() << "x" << place.height();
  }
  // A lower bound on the visible controls, so a panel that built almost nothing cannot pass the
  // loop by checking nothing.
  EXPECT_GT(shown, 50);
}

}  // namespace
