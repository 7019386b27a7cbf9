// The key assignment panel built from the skin's KeySetControl.xml: every
// kind of assignment goes from the controls into a code and back, the
// Default code always shows as the Default category, codes a keyboard does
// not offer hide the editor, and key capture turns strokes into key codes.

#include "panels/key_set_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "panels/hook_messages.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/json_file.h"
#include "tests/panels/qt_test_env.h"
#include "tests/support/reference_key_tables.h"

namespace {

std::string Hex(const AssignmentCode& c) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X.%02X.%02X", c.type, c.p1, c.p2);
  return text;
}

// Each fixed list, row by row, against the documented list: a wrong row gives
// the user one function under another's name.
TEST(KeySetLists, EveryRowOfTheFixedListsMatchesTheDocumentedRow) {
  struct Case {
    int category;
    std::span<const reference::ListRow> expected;
  };
  const Case cases[] = {
      {kCategoryMouseButton, reference::kMouseButtonList}, {kCategoryDpi, reference::kDpiList},
      {kCategoryShortcut, reference::kShortcutList},       {kCategoryMedia, reference::kMediaList},
      {kCategorySystem, reference::kSystemList},
  };
  for (const Case& c : cases) {
    const std::span<const KeySetListRow> rows = RowsOfCategory(c.category);
    ASSERT_EQ(rows.size(), c.expected.size()) << "category " << c.category;
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE("category " + std::to_string(c.category) + " row " + std::to_string(i));
      const reference::ListRow& e = c.expected[i];
      EXPECT_EQ(std::wstring(rows[i].languageId), e.id);
      EXPECT_EQ(Hex(rows[i].code), Hex(AssignmentCode{e.type, e.p1, e.p2}));
    }
  }
}

class KeySetControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& res = CResourceManager::GetInstance();
    res.SetResourcePath(WideFromUtf8(std::string(RUVEMO_SOURCE_DIR) + "/skin/"));
    ASSERT_TRUE(res.LoadResource(L"res.xml"));
    ASSERT_TRUE(res.LoadLanguage(L"lan_en.xml"));
    CControlFactory::GetInstance()->RegistControl(L"CKeySetControlUI",
                                                  [] { return new CKeySetControlUI(); });
    host_ = std::make_unique<QWidget>();
    host_->resize(1000, 140);
    manager_.Init(host_.get(), L"key_panel");
    CDialogBuilder builder;
    panel_ = dynamic_cast<CKeySetControlUI*>(
        builder.Create(L"<KeySetControl name=\"KeySetControlItem\"/>", L"", nullptr, &manager_));
    ASSERT_NE(panel_, nullptr);
    panel_->setParent(host_.get());
    ASSERT_TRUE(panel_->Bind());
    panel_->FillMacros({L"one", L"two", L"three"});
  }
  void TearDown() override { host_.reset(); }

  CComboUI* Combo(const wchar_t* name) const {
    auto* combo = dynamic_cast<CComboUI*>(panel_->FindSubControl(name));
    EXPECT_NE(combo, nullptr) << Utf8FromWide(name);
    return combo;
  }
  void SetEdit(const wchar_t* name, const wchar_t* text) const {
    auto* edit = dynamic_cast<CEditUI*>(panel_->FindSubControl(name));
    ASSERT_NE(edit, nullptr) << Utf8FromWide(name);
    edit->SetText(text);
  }
  std::wstring EditText(const wchar_t* name) const {
    auto* edit = dynamic_cast<CEditUI*>(panel_->FindSubControl(name));
    return edit ? edit->GetText() : L"<none>";
  }
  // The user picks a category in the function combo (the page follows).
  void ChooseCategory(int category) const {
    const int item = panel_->ItemOfCategory(category);
    ASSERT_GE(item, 0);
    panel_->FunctionCombo()->SelectItem(item, false, false);
    panel_->ShowPage(category);
  }
  void Pick(const wchar_t* list, int index) const { Combo(list)->SelectItem(index, false, false); }
  bool EditorShown() const { return panel_->EditorLayout()->IsVisible(); }

  std::unique_ptr<QWidget> host_;
  CPaintManagerUI manager_;
  CKeySetControlUI* panel_ = nullptr;
};

// Something other than every code of the table, to start from.
constexpr AssignmentCode kOther{0x20, 0x00, 0x05};
constexpr AssignmentCode kDefault{0x20, 0x00, 0x04};

TEST_F(KeySetControlTest, EveryKindOfAssignmentBuildsItsCodeAndShowsItAgain) {
  struct Case {
    const char* what;
    int category;
    std::function<void()> choose;  // the user's choices on the category's page
    AssignmentCode code;
  };
  const Case cases[] = {
      {"mouse button", 1, [&] { Pick(L"keyset_mousekey_combo", 3); }, {0x10, 0x10, 0x00}},
      {"swing, second direction",
       2,
       [&] {
         Pick(L"keyset_mouseswing_combo", 1);
         SetEdit(L"keyset_mouseswing_num_edit", L"3");
         SetEdit(L"keyset_mouseswing_delay_edit", L"20");  // only the low four bits fit
         SetEdit(L"keyset_mouseswing_speed_edit", L"3");
       },
       {0x11, 0x43, 0x83}},
      {"swing, first direction",
       2,
       [&] {
         Pick(L"keyset_mouseswing_combo", 0);
         SetEdit(L"keyset_mouseswing_num_edit", L"100");
         SetEdit(L"keyset_mouseswing_delay_edit", L"2");
         SetEdit(L"keyset_mouseswing_speed_edit", L"15");
       },
       {0x11, 0x2F, 100}},
      {"wheel, second direction",
       3,
       [&] {
         Pick(L"keyset_mousewheel_combo", 1);
         SetEdit(L"keyset_mousewheel_num_edit", L"3");
         SetEdit(L"keyset_mousewheel_delay_edit", L"1");
         SetEdit(L"keyset_mousewheel_speed_edit", L"2");
       },
       {0x12, 0x12, 0xFD}},
      {"wheel, first direction",
       3,
       [&] {
         Pick(L"keyset_mousewheel_combo", 0);
         SetEdit(L"keyset_mousewheel_num_edit", L"7");
         SetEdit(L"keyset_mousewheel_delay_edit", L"0");
         SetEdit(L"keyset_mousewheel_speed_edit", L"9");
       },
       {0x12, 0x09, 0x07}},
      {"DPI", 4, [&] { Pick(L"keyset_mousedpi_combo", 2); }, {0x13, 0x03, 0x00}},
      {"fire",
       5,
       [&] {
         SetEdit(L"keyset_mousefire_interval_edit", L"40");
         SetEdit(L"keyset_mousefire_num_edit", L"200");
       },
       {0x14, 40, 200}},
      {"keyboard key with a modifier",
       6,
       [&] {
         panel_->SetModifier(3);
         ASSERT_TRUE(panel_->CaptureKey(0x1E, 0));  // A
       },
       {0x20, 0x04, 0x04}},
      {"media", 7, [&] { Pick(L"keyset_media_combo", 14); }, {0x30, 0x21, 0x02}},
      {"system", 8, [&] { Pick(L"keyset_system_combo", 1); }, {0x40, 0x02, 0x00}},
      {"macro with a run mode",
       9,
       [&] {
         Pick(L"keyset_macro_combo", 1);
         Pick(L"keyset_macro_over_combo", 2);
       },
       {0x70, 0x01, 0x02}},
      {"macro repeated",
       9,
       [&] {
         Pick(L"keyset_macro_combo", 2);
         Pick(L"keyset_macro_over_combo", 4);
         SetEdit(L"keyset_macro_cycle_edit", L"9");
       },
       {0x71, 0x02, 0x09}},
      {"gun key", 10, [&] { Pick(L"keyset_gunkey_combo", 3); }, {0x72, 0x03, 0x00}},
      {"shortcut", 11, [&] { Pick(L"keyset_combokey_combo", 4); }, {0x20, 0x10, 0x06}},
      {"default", 0, [] {}, kDefault},
  };
  panel_->SetDeviceKind(2);  // every category is offered on a mouse
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    panel_->LoadButton(kOther, kDefault);
    ChooseCategory(c.category);
    c.choose();
    const KeyAssignmentRecord built = panel_->Build(false);
    EXPECT_EQ(Hex(built.Normal.code), Hex(c.code));
    EXPECT_EQ(Hex(built.Default.code), Hex(kDefault));

    // Shown over another stored code, the controls give the code back. The
    // key of a keyboard key is never read from the controls but kept from
    // the stored code: that case is loaded as stored.
    panel_->LoadButton(kOther, kDefault);
    ASSERT_EQ(panel_->SelectedCategory(), 6);
    if (c.category == 6)
      panel_->LoadButton(c.code, kDefault);
    else
      panel_->Show(c.code);
    EXPECT_TRUE(EditorShown());
    EXPECT_EQ(panel_->SelectedCategory(), c.category);
    EXPECT_EQ(Hex(panel_->Build(false).Normal.code), Hex(c.code));
  }
  // The wheel's second direction shows the count as typed.
  panel_->LoadButton({0x12, 0x12, 0xFD}, kDefault);
  EXPECT_EQ(EditText(L"keyset_mousewheel_num_edit"), L"3");
  EXPECT_EQ(Combo(L"keyset_mousewheel_combo")->GetCurSel(), 1);
}

TEST_F(KeySetControlTest, TheDefaultCodeAlwaysShowsAsTheDefaultCategory) {
  panel_->SetDeviceKind(2);
  for (const AssignmentCode def : {AssignmentCode{0x20, 0x00, 0x04}, AssignmentCode{0x10, 0x01, 0},
                                   AssignmentCode{0x30, 0xCD, 0x00}}) {
    SCOPED_TRACE(Hex(def));
    panel_->LoadButton(def, def);
    EXPECT_EQ(panel_->SelectedCategory(), 0);
    EXPECT_TRUE(EditorShown());
    ChooseCategory(1);
    Pick(L"keyset_mousekey_combo", 0);
    panel_->ShowDefault();
    EXPECT_EQ(panel_->SelectedCategory(), 0);
    EXPECT_EQ(Hex(panel_->Build(false).Normal.code), Hex(def));
  }
}

TEST_F(KeySetControlTest, CodesAKeyboardDoesNotOfferHideTheEditor) {
  panel_->SetDeviceKind(1);
  struct Case {
    AssignmentCode code;
    AssignmentCode def;
  };
  const Case cases[] = {
      {{0x13, 0x01, 0x00}, kDefault},            // DPI
      {{0x72, 0x00, 0x00}, kDefault},            // gun key
      {{0xA0, 0x01, 0x00}, {0xA0, 0x01, 0}},     // the FN key, its own default
      {{0xA0, 0x1B, 0x00}, {0xA0, 0x1B, 0}},     // GM
      {{0xD0, 0xA2, 0x03}, {0xD0, 0xA2, 0x03}},  // M3
      {{0x55, 0x00, 0x00}, kDefault},            // a type the panel does not know
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.code));
    panel_->EditorLayout()->SetVisible(true);
    panel_->LoadKey(kOther, c.code, c.def, false);
    EXPECT_FALSE(EditorShown());
  }
  // The categories are not in the combo's choice either.
  for (int category : {4, 10}) {
    const int item = panel_->ItemOfCategory(category);
    ASSERT_GE(item, 0);
    EXPECT_FALSE(panel_->FunctionCombo()->GetItemAt(item)->IsVisible());
  }
  // A mouse offers them.
  panel_->SetDeviceKind(2);
  panel_->LoadButton({0x13, 0x01, 0x00}, kDefault);
  EXPECT_TRUE(EditorShown());
  EXPECT_EQ(panel_->SelectedCategory(), 4);
}

TEST_F(KeySetControlTest, KeyCaptureTakesModifiersAloneAndKeysWithTheChosenModifier) {
  panel_->SetDeviceKind(1);
  panel_->LoadKey(kOther, kOther, kDefault, false);
  ASSERT_EQ(panel_->SelectedCategory(), 6);

  // Right Ctrl: the Ctrl option, no key; built as left Ctrl alone.
  ASSERT_TRUE(panel_->CaptureKey(0x1D, kKeyFlagExtended));
  EXPECT_EQ(panel_->GetModifier(), 1);
  EXPECT_EQ(panel_->KeyText(), L"");
  EXPECT_EQ(Hex(panel_->Build(false).Normal.code), "20.01.00");

  // Then a key: with the option chosen.
  ASSERT_TRUE(panel_->CaptureKey(0x1F, 0));  // S
  EXPECT_EQ(panel_->KeyText(), L"S");
  EXPECT_EQ(Hex(panel_->Build(false).Normal.code), "20.01.16");

  // Strokes the table does not know, or that are no key of a keyboard,
  // change nothing.
  EXPECT_FALSE(panel_->CaptureKey(0x7F, kKeyFlagExtended));
  EXPECT_EQ(panel_->KeyText(), L"S");
  EXPECT_EQ(Hex(panel_->Build(false).Normal.code), "20.01.16");

  // Without a modifier option the key stands alone; Num Enter is the
  // extended form of Enter's scan code.
  panel_->SetModifier(-1);
  ASSERT_TRUE(panel_->CaptureKey(0x1C, kKeyFlagExtended));
  EXPECT_EQ(panel_->GetModifier(), 0);
  EXPECT_EQ(Hex(panel_->Build(false).Normal.code), "20.00.58");
}

TEST_F(KeySetControlTest, ModifierCodesShowTheirOptionAndKey) {
  panel_->SetDeviceKind(1);
  struct Case {
    AssignmentCode code;
    int category;
    int option;
    const wchar_t* key;
  };
  const Case cases[] = {
      {{0x20, 0x20, 0x00}, 6, 2, L""},     // right Shift alone: the Shift option, no key
      {{0x20, 0x10, 0x06}, 11, -1, L"D"},  // right Ctrl with C is the Copy shortcut
      // Right Ctrl with a key that is no shortcut: the shortcut page with no
      // row chosen, the keyboard page untouched.
      {{0x20, 0x10, 0x05}, 11, -1, L"D"},
      {{0x20, 0x03, 0x05}, 6, 0, L"B"},  // two modifiers: no single option
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.code));
    panel_->LoadKey(kOther, {0x20, 0x00, 0x07}, kDefault, false);  // shows D
    panel_->SetModifier(-1);
    panel_->LoadKey(kOther, c.code, kDefault, false);
    EXPECT_EQ(panel_->SelectedCategory(), c.category);
    EXPECT_EQ(panel_->GetModifier(), c.option);
    EXPECT_EQ(panel_->KeyText(), c.key);
    if (c.category != 11) continue;
    EXPECT_EQ(Combo(L"keyset_combokey_combo")->GetCurSel(), c.code.p2 == 0x06 ? 4 : -1);
    // A Save of what is shown keeps the right Ctrl code, on either layer.
    EXPECT_EQ(Hex(panel_->Build(false).Normal.code), Hex(c.code));
    panel_->LoadKey(c.code, kOther, kDefault, true);
    EXPECT_EQ(Hex(panel_->Build(true).Fn.code), Hex(c.code));
  }
}

TEST_F(KeySetControlTest, TheFnLayerIsEditedWithoutTouchingTheNormalLayer) {
  panel_->SetDeviceKind(1);
  const AssignmentCode normal{0x20, 0x00, 0x04};
  // A usage the key table has no row for shows as no key on the Fn layer;
  // the normal layer keeps its key.
  panel_->LoadKey({0x20, 0x00, 0x99}, normal, kOther, true);
  KeyAssignmentRecord built = panel_->Build(true);
  EXPECT_EQ(Hex(built.Fn.code), "20.00.00");
  EXPECT_EQ(Hex(built.Normal.code), Hex(normal));

  ASSERT_TRUE(panel_->CaptureKey(0x38, kKeyFlagExtended));  // right Alt
  built = panel_->Build(true);
  EXPECT_EQ(Hex(built.Fn.code), "20.04.00");
  EXPECT_EQ(Hex(built.Normal.code), Hex(normal));

  // Showing the edited layer again gives the Fn code, not the normal one.
  panel_->ShowDefault();
  panel_->ShowEditedLayer();
  EXPECT_EQ(Hex(panel_->Build(true).Fn.code), "20.04.00");
}

TEST_F(KeySetControlTest, MacroListFollowsTheLibraryAndUnknownMacrosKeepTheStoredCode) {
  CComboUI* macros = Combo(L"keyset_macro_combo");
  ASSERT_EQ(macros->GetCount(), 3);
  EXPECT_EQ(macros->GetCurSel(), -1);
  EXPECT_EQ(macros->GetItemAt(0)->GetFixedHeight(), CKeySetControlUI::kItemHeight);
  panel_->AddMacro(L"four");
  panel_->RemoveMacro(-1);
  panel_->RemoveMacro(0);
  panel_->RenameMacro(0, L"");
  panel_->RenameMacro(1, L"THREE");
  std::vector<std::wstring> names;
  for (int i = 0; i < macros->GetCount(); ++i) names.push_back(macros->GetItemAt(i)->GetText());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"two", L"THREE", L"four"}));

  // Macro 5 is beyond the list: nothing selected, and Build keeps the code.
  panel_->SetDeviceKind(1);
  const AssignmentCode beyond{0x71, 0x05, 0x03};
  panel_->LoadKey(kOther, beyond, kDefault, false);
  EXPECT_EQ(panel_->SelectedCategory(), 9);
  EXPECT_EQ(macros->GetCurSel(), -1);
  EXPECT_FALSE(panel_->FindSubControl(L"keyset_macro_cycle_layout")->IsVisible());
  EXPECT_EQ(Hex(panel_->Build(false).Normal.code), Hex(beyond));
}

TEST_F(KeySetControlTest, PendingButtonsAndTheFnLayerOption) {
  panel_->SetPendingButtons(true);
  for (const wchar_t* name : {L"key_butt_keysave", L"key_butt_keycancel", L"key_butt_prosave"})
    EXPECT_TRUE(panel_->FindSubControl(name)->IsEnabled()) << Utf8FromWide(name);
  panel_->SetPendingButtons(false);
  for (const wchar_t* name : {L"key_butt_keysave", L"key_butt_keycancel", L"key_butt_prosave"})
    EXPECT_FALSE(panel_->FindSubControl(name)->IsEnabled()) << Utf8FromWide(name);
  EXPECT_TRUE(panel_->FindSubControl(L"key_butt_keydefalut")->IsEnabled());

  panel_->SetDeviceKind(1);
  EXPECT_TRUE(panel_->FindSubControl(L"Keyset_Fn_Layout")->IsVisible());
  panel_->SetDeviceKind(2);
  EXPECT_FALSE(panel_->FindSubControl(L"Keyset_Fn_Layout")->IsVisible());
}

}  // namespace
