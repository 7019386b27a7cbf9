// The device pages of the skin: built headless as the main window builds
// them, their key and light buttons bind by name and user data the way the
// device objects bind them, and the keyboard picture holds each key of a
// full-size board exactly once, with no two caps overlapping. The headset's
// and the pad's pages hold every control their device and panels look up,
// of the kind they take it for, and their texts are read whole in each
// language.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "devices/interface_catalogue.h"
#include "panels/controls/device_key_button.h"
#include "panels/device_profile.h"
#include "panels/light_control.h"
#include "panels/magic_control.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/container.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/progress.h"
#include "panels/toolkit/resource_manager.h"
#include "panels/toolkit/ui_types.h"
#include "panels/voice6533_control.h"
#include "profiles/json_file.h"
#include "shell/control_classes.h"
#include "tests/shell/qt_app.h"

namespace {

// The built-in key layout table: default code (type << 16 | byte1 << 8 |
// byte2) of key numbers 0 to 125; 126 to 169 hold 0x200000.
constexpr std::uint32_t kKeyLayout[126] = {
    0x200029, 0x20003a, 0x20003b, 0x20003c, 0x20003d, 0x20003e, 0x20003f, 0x200040, 0x200041,
    0x200042, 0x200043, 0x200044, 0x200045, 0x200046, 0x200047, 0x200048, 0xa01b00, 0xa02400,
    0x200000, 0x200000, 0x200000, 0x200035, 0x20001e, 0x20001f, 0x200020, 0x200021, 0x200022,
    0x200023, 0x200024, 0x200025, 0x200026, 0x200027, 0x20002d, 0x20002e, 0x20002a, 0x200049,
    0x20004a, 0x20004b, 0x200053, 0x200054, 0x200055, 0x200056, 0x20002b, 0x200014, 0x20001a,
    0x200008, 0x200015, 0x200017, 0x20001c, 0x200018, 0x20000c, 0x200012, 0x200013, 0x20002f,
    0x200030, 0x200031, 0x20004c, 0x20004d, 0x20004e, 0x20005f, 0x200060, 0x200061, 0x200032,
    0x200039, 0x200004, 0x200016, 0x200007, 0x200009, 0x20000a, 0x20000b, 0x20000d, 0x20000e,
    0x20000f, 0x200033, 0x200034, 0x200028, 0x20005c, 0x20005d, 0x20005e, 0x20008a, 0x20008b,
    0x200090, 0x200091, 0x200088, 0x200200, 0x20001d, 0x20001b, 0x200006, 0x200019, 0x200005,
    0x200011, 0x200010, 0x200036, 0x200037, 0x200038, 0x202000, 0x200052, 0x200059, 0x20005a,
    0x20005b, 0x200087, 0x200089, 0x200064, 0x200085, 0x200000, 0x200100, 0x200800, 0x200400,
    0x20002c, 0x204000, 0xa00100, 0x200065, 0x201000, 0x200050, 0x200051, 0x20004f, 0x200062,
    0x200063, 0x200058, 0x200057, 0xd0a201, 0xd0a202, 0xd0a203, 0xd0a204, 0xd0a205, 0x208000};
constexpr int kKeyboardKeys = 170;
constexpr int kKeyboardLights = 170;

// The codes of a full-size board (104 keys, US arrangement, Fn where the
// right Windows key would be).
std::set<std::uint32_t> FullSizeCodes() {
  std::set<std::uint32_t> codes;
  auto range = [&](int from, int to) {
    for (int u = from; u <= to; ++u) codes.insert(0x200000u | u);
  };
  range(0x04, 0x31);       // letters, digits, Enter, Esc, Backspace, Tab, Space, - = [ ] backslash
  range(0x33, 0x63);       // ; ' ` , . / Caps, F1-F12, the navigation keys, arrows, number pad
  codes.insert(0x200065);  // Menu
  for (std::uint32_t mod : {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40})
    codes.insert(0x200000 | mod << 8);
  codes.insert(0xa00100);  // Fn
  return codes;
}

// A name or user-data text split at its last underscore into prefix (with the
// underscore) and decimal number, as the device objects split them.
std::optional<std::pair<std::wstring, int>> Split(const std::wstring& text) {
  const size_t at = text.rfind(L'_');
  if (at == std::wstring::npos || at + 1 == text.size()) return std::nullopt;
  const std::wstring digits = text.substr(at + 1);
  if (digits.find_first_not_of(L"0123456789") != std::wstring::npos) return std::nullopt;
  return std::make_pair(ToLower(text.substr(0, at + 1)), std::stoi(digits));
}

// The main window's builder callback with the device classes, which the
// device list makes, standing in as plain layouts.
class PageCallback : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const std::wstring& element) override {
    for (const wchar_t* device : {L"QuorvaneKeyboardDevice", L"QuorvaneMouseDevice",
                                  L"QuorvaneMousePadDevice", L"QuorvaneHS6533Device"})
      if (EqualsNoCase(element, device)) return new CHorizontalLayoutUI();
    return CreateMainSkinControl(element, manager);
  }
  CPaintManagerUI* manager = nullptr;
};

class DevicePagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestApp();
    RegisterControlClasses();
  }
  void SetUp() override {
    CResourceManager& resources = CResourceManager::GetInstance();
    resources.SetResourcePath(WideFromUtf8(std::string(RUVEMO_SOURCE_DIR) + "/skin/"));
    ASSERT_TRUE(resources.LoadResource(L"res.xml"));
    host = std::make_unique<QWidget>();
    host->resize(968, 520);
    manager.Init(host.get(), L"device_pages");
    callback.manager = &manager;
  }
  void TearDown() override { host.reset(); }

  CContainerUI* Build(const std::wstring& layout) {
    CDialogBuilder builder;
    auto* page = dynamic_cast<CContainerUI*>(builder.Create(layout, L"", &callback, &manager));
    EXPECT_NE(page, nullptr)
        << QString::fromStdWString(builder.GetLastErrorMessage()).toStdString();
    if (page == nullptr) return nullptr;
    page->setParent(host.get());
    page->setGeometry(0, 0, 968, 520);
    page->show();  // a widget given to a shown parent stays hidden until shown
    host->show();
    page->Relayout();
    SpinUntil([] { return false; }, 50);  // nested layouts run from the event loop
    return page;
  }
  // A user device folder of the test's own (ending in '/', removed with the
  // fixture) holding an empty "default.Json", for the profile bars of the
  // pictures; empty when it cannot be made.
  std::string PictureUserFolder() {
    if (!pictureFolder_.isValid()) return {};
    const std::string user = pictureFolder_.path().toStdString() + "/";
    if (WriteJson(user + "default.Json", Json::Value(Json::objectValue)) != 0) return {};
    return user;
  }
  // The fonts of the main window.
  void AddMainWindowFonts() {
    manager.AddFont(0, L"DejaVu Sans", 15, false, false, false, true);
    manager.AddFont(1, L"DejaVu Sans", 13, false, false, false, false);
    manager.AddFont(3, L"DejaVu Sans", 12, false, false, false, false);
  }
  static std::vector<CDeviceKeyButtonUI*> KeyButtons(CContainerUI* panel) {
    std::vector<CDeviceKeyButtonUI*> out;
    for (CControlUI* c : panel->Items())
      if (c->GetClass() == L"DeviceKeyButton") out.push_back(static_cast<CDeviceKeyButtonUI*>(c));
    return out;
  }
  static void ExpectNoOverlap(const std::vector<CDeviceKeyButtonUI*>& buttons,
                              CContainerUI* panel) {
    for (size_t i = 0; i < buttons.size(); ++i) {
      const QRect a = buttons[i]->geometry();
      EXPECT_FALSE(a.isEmpty()) << buttons[i]->GetName().size();
      EXPECT_TRUE(panel->rect().contains(a))
          << QString::fromStdWString(buttons[i]->GetName()).toStdString();
      for (size_t j = i + 1; j < buttons.size(); ++j)
        EXPECT_FALSE(a.intersects(buttons[j]->geometry()))
            << QString::fromStdWString(buttons[i]->GetName()).toStdString() << " and "
            << QString::fromStdWString(buttons[j]->GetName()).toStdString();
    }
  }

  std::unique_ptr<QWidget> host;
  CPaintManagerUI manager;
  PageCallback callback;
  QTemporaryDir pictureFolder_;
};

TEST_F(DevicePagesTest, TheKeyboardPictureHoldsEachKeyOfAFullSizeBoardOnce) {
  CContainerUI* page = Build(L"XML\\DeviceXml\\keyboarddevice.xml");
  ASSERT_NE(page, nullptr);
  EXPECT_NE(dynamic_cast<CDeviceProfileUI*>(page->FindSubControl(L"DeviceProfileItem")), nullptr);
  for (const wchar_t* place : {L"keyboard_light_place", L"keyboard_keyset_place",
                               L"keyboard_macro_place", L"keyboard_system_place"})
    EXPECT_NE(page->FindSubControl(place), nullptr);
  auto* panel = dynamic_cast<CContainerUI*>(page->FindSubControl(L"keyboard_device_key_light"));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetClass(), L"SelectPanel");

  const std::vector<CDeviceKeyButtonUI*> buttons = KeyButtons(panel);
  std::map<std::uint32_t, int> seen;  // code -> times
  std::set<int> keys;
  for (CDeviceKeyButtonUI* b : buttons) {
    const std::string name = QString::fromStdWString(b->GetName()).toStdString();
    const auto key = Split(b->GetName());
    const auto light = Split(b->GetUserData());
    ASSERT_TRUE(key && light) << name;
    EXPECT_EQ(key->first, L"key_") << name;
    EXPECT_EQ(light->first, L"light_") << name;
    // The preview lights keys by key number.
    EXPECT_EQ(light->second, key->second) << name;
    EXPECT_LT(key->second, kKeyboardKeys) << name;
    EXPECT_LT(light->second, kKeyboardLights) << name;
    EXPECT_TRUE(keys.insert(key->second).second) << "twice: " << name;
    ASSERT_LT(key->second, 126) << name;
    ++seen[kKeyLayout[key->second]];
  }
  const std::set<std::uint32_t> board = FullSizeCodes();
  ASSERT_EQ(board.size(), 104u);
  EXPECT_EQ(buttons.size(), board.size());
  for (std::uint32_t code : board) EXPECT_EQ(seen[code], 1) << std::hex << code;
  for (const auto& [code, times] : seen) EXPECT_TRUE(board.count(code)) << std::hex << code;
  ExpectNoOverlap(buttons, panel);
}

TEST_F(DevicePagesTest, TheMousePictureHasItsButtonsAndLights) {
  CContainerUI* page = Build(L"XML\\DeviceXml\\mousedevice.xml");
  ASSERT_NE(page, nullptr);
  EXPECT_NE(dynamic_cast<CDeviceProfileUI*>(page->FindSubControl(L"DeviceProfileItem")), nullptr);
  // The picture, and the select panels the settings pages may add.
  std::vector<CContainerUI*> panels;
  auto* picture = dynamic_cast<CContainerUI*>(page->FindSubControl(L"mouse_device_key_light"));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetClass(), L"SelectPanel");
  panels.push_back(picture);
  if (auto* tabs = dynamic_cast<CTabLayoutUI*>(page->FindSubControl(L"mouse_device_seting_layout")))
    for (CControlUI* p : tabs->Items())
      if (p->GetClass() == L"SelectPanel") panels.push_back(static_cast<CContainerUI*>(p));
  std::set<int> keys, lights;
  for (CContainerUI* panel : panels) {
    const auto buttons = KeyButtons(panel);
    for (CDeviceKeyButtonUI* b : buttons) {
      if (auto key = Split(b->GetName()); key && key->first == L"key_") {
        EXPECT_TRUE(keys.insert(key->second).second);
      }
      if (auto light = Split(b->GetUserData()); light && light->first == L"light_") {
        EXPECT_TRUE(lights.insert(light->second).second);
      }
    }
    ExpectNoOverlap(buttons, panel);
  }
  EXPECT_EQ(keys.size(), 11u);
  EXPECT_EQ(lights.size(), 15u);
  EXPECT_EQ(*keys.rbegin(), 10);
  EXPECT_EQ(*lights.rbegin(), 14);
}

// The light count the device catalogue gives the page of a layout.
int CatalogueLightCount(const std::wstring& layout) {
  for (const DevicePageEntry& e : kDevicePages)
    if (WideFromUtf8(e.pageLayout) == layout) return e.lightPointCount;
  return -1;
}

std::string Narrow(const std::wstring& s) { return QString::fromStdWString(s).toStdString(); }

// How often each name occurs among the controls under root.
std::map<std::wstring, int> NameCounts(CControlUI* root) {
  std::map<std::wstring, int> counts;
  for (CControlUI* c : root->findChildren<CControlUI*>())
    if (!c->GetName().empty()) ++counts[c->GetName()];
  return counts;
}

// The pad's and the headset's pictures: every light the catalogue gives the
// page is one light button of the picture (the page's select panel, looked up
// by name as the device looks it up), no button is taken for a key (the two
// have none), and no two lights overlap.
TEST_F(DevicePagesTest, ThePadAndHeadsetPicturesHoldEachOfTheirLightsOnce) {
  struct Picture {
    const wchar_t* layout;
    const wchar_t* panel;
  };
  for (const Picture& p :
       {Picture{L"XML\\DeviceXml\\mousepaddevice.xml", L"mousepad_device_key_light"},
        Picture{L"XML\\DeviceXml\\hs6533device.xml", L"hs6533_device_key_light"}}) {
    SCOPED_TRACE(Narrow(p.layout));
    const int count = CatalogueLightCount(p.layout);
    ASSERT_GT(count, 0);
    CContainerUI* page = Build(p.layout);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(dynamic_cast<CDeviceProfileUI*>(page->FindSubControl(L"DeviceProfileItem")), nullptr);
    EXPECT_NE(dynamic_cast<CLightControlUI*>(page->FindSubControl(L"LightControlItem")), nullptr);
    auto* panel = dynamic_cast<CContainerUI*>(page->FindSubControl(p.panel));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetClass(), L"SelectPanel");
    std::set<int> lights;
    const auto buttons = KeyButtons(panel);
    for (CDeviceKeyButtonUI* b : buttons) {
      const auto light = Split(b->GetUserData());
      ASSERT_TRUE(light) << Narrow(b->GetName());
      EXPECT_EQ(light->first, L"light_") << Narrow(b->GetName());
      EXPECT_LT(light->second, count) << Narrow(b->GetName());
      EXPECT_TRUE(lights.insert(light->second).second) << "twice: " << Narrow(b->GetName());
      const auto name = Split(b->GetName());
      EXPECT_FALSE(name && name->first == L"key_") << Narrow(b->GetName());
    }
    EXPECT_EQ(lights.size(), static_cast<size_t>(count));
    ExpectNoOverlap(buttons, panel);
    delete page;
  }
}

// The lighting panel sits on key page 0 of the pad's page and of the
// headset's page, as the lighting tab (function mode 1) shows it; the
// headset's sound tab (mode 6) shows key page 1, its voice changer tab
// (mode 7) key page 2 and its virtual surround tab (mode 8) page 1.
TEST_F(DevicePagesTest, ThePadAndHeadsetPanelsSitOnThePagesTheirTabsShow) {
  struct Place {
    const wchar_t* layout;
    int keyPage;  // -1: on function page 0, above the key pages
    const wchar_t* control;
  };
  const Place places[] = {
      {L"XML\\DeviceXml\\mousepaddevice.xml", 0, L"LightControlItem"},
      {L"XML\\DeviceXml\\mousepaddevice.xml", -1, L"mousepad_device_key_light"},
      {L"XML\\DeviceXml\\hs6533device.xml", 0, L"LightControlItem"},
      {L"XML\\DeviceXml\\hs6533device.xml", 0, L"hs6533_device_key_light"},
      {L"XML\\DeviceXml\\hs6533device.xml", 1, L"Voice6533ControlItem"},
      {L"XML\\DeviceXml\\hs6533device.xml", 2, L"MagicControlItem"},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(Narrow(p.layout) + " " + Narrow(p.control));
    CContainerUI* page = Build(p.layout);
    ASSERT_NE(page, nullptr);
    auto* functions = dynamic_cast<CTabLayoutUI*>(page->FindSubControl(L"device_function_switch"));
    auto* keys = dynamic_cast<CTabLayoutUI*>(page->FindSubControl(L"device_key_function_switch"));
    ASSERT_NE(functions, nullptr);
    ASSERT_NE(keys, nullptr);
    auto* first = dynamic_cast<CContainerUI*>(functions->GetItemAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->FindSubControl(L"device_key_function_switch"), keys);
    if (p.keyPage < 0) {
      EXPECT_NE(first->FindSubControl(p.control), nullptr);
      EXPECT_EQ(keys->FindSubControl(p.control), nullptr);
    } else {
      auto* keyPage = dynamic_cast<CContainerUI*>(keys->GetItemAt(p.keyPage));
      ASSERT_NE(keyPage, nullptr);
      EXPECT_NE(keyPage->FindSubControl(p.control), nullptr);
    }
    if (p.keyPage > 0) EXPECT_GE(functions->GetCount(), 2);  // the surround tab's page
    delete page;
  }
}

// Every control the headset's device object and its two panels look up by
// name is in the page once, of the kind they take it for, inside its panel.
TEST_F(DevicePagesTest, TheHeadsetPageHoldsEveryControlItsPanelsLookUp) {
  CContainerUI* page = Build(L"XML\\DeviceXml\\hs6533device.xml");
  ASSERT_NE(page, nullptr);
  auto* voice = dynamic_cast<CVoice6533ControlUI*>(page->FindSubControl(L"Voice6533ControlItem"));
  auto* magic = dynamic_cast<CMagicControlUI*>(page->FindSubControl(L"MagicControlItem"));
  ASSERT_NE(voice, nullptr);
  ASSERT_NE(magic, nullptr);

  struct Looked {
    std::wstring name;
    const wchar_t* kind;  // class name; "" for any container
    CContainerUI* panel;
  };
  std::vector<Looked> looked;
  for (int n = 1; n <= 13; ++n)
    looked.push_back({L"6533_eq_option_" + std::to_wstring(n), L"Option", voice});
  for (int i = 0; i <= 9; ++i)
    looked.push_back({L"6533_eq_hz_slider_" + std::to_wstring(i), L"Slider", voice});
  for (const Looked& l : std::initializer_list<Looked>{
           {L"custom_eq_option_layout", L"", voice},
           {L"custom_eq_name_combo", L"Combo", voice},
           {L"custom_eq_name_edit", L"Edit", voice},
           {L"hs_EQ_btn_save", L"Button", voice},
           {L"hs_EQ_btn_delete", L"Button", voice},
           {L"6533_MicIn_option", L"Option", voice},
           {L"6533_MicIn_slider", L"Slider", voice},
           {L"6533_MicMoniter_option", L"Option", voice},
           {L"6533_MicMoniter_slider", L"Slider", voice},
           {L"magic_enable_option", L"Option", magic},
           {L"magic_option_layout", L"", magic},
       })
    looked.push_back(l);
  for (int n = 1; n <= 4; ++n)
    looked.push_back({L"magic_option_" + std::to_wstring(n), L"Option", magic});

  const std::map<std::wstring, int> counts = NameCounts(page);
  for (const Looked& l : looked) {
    SCOPED_TRACE(Narrow(l.name));
    const auto it = counts.find(l.name);
    EXPECT_EQ(it == counts.end() ? 0 : it->second, 1);
    CControlUI* c = l.panel->FindSubControl(l.name);
    ASSERT_NE(c, nullptr);
    if (*l.kind)
      EXPECT_EQ(c->GetClass(), l.kind);
    else
      EXPECT_NE(dynamic_cast<CContainerUI*>(c), nullptr);
  }

  // The custom equaliser controls and the voices are enabled only with
  // their option; that option stays outside, or it could not be chosen.
  struct Guarded {
    const wchar_t* layout;
    std::vector<std::wstring> inside;
    const wchar_t* option;
  };
  for (const Guarded& g :
       {Guarded{L"custom_eq_option_layout",
                {L"custom_eq_name_combo", L"custom_eq_name_edit", L"hs_EQ_btn_save",
                 L"hs_EQ_btn_delete"},
                L"6533_eq_option_13"},
        Guarded{L"magic_option_layout",
                {L"magic_option_1", L"magic_option_2", L"magic_option_3", L"magic_option_4"},
                L"magic_enable_option"}}) {
    auto* layout = dynamic_cast<CContainerUI*>(page->FindSubControl(g.layout));
    ASSERT_NE(layout, nullptr);
    for (const std::wstring& name : g.inside)
      EXPECT_NE(layout->FindSubControl(name), nullptr) << Narrow(name);
    EXPECT_EQ(layout->FindSubControl(g.option), nullptr) << Narrow(g.option);
  }

  // One choice at a time: the equaliser options form one group, the voices
  // another, and the two switches stand alone.
  auto group = [&](const std::wstring& name) {
    auto* option = dynamic_cast<COptionUI*>(page->FindSubControl(name));
    return option ? option->GetGroup() : L"(missing)";
  };
  const std::wstring eq = group(L"6533_eq_option_1");
  const std::wstring voices = group(L"magic_option_1");
  EXPECT_FALSE(eq.empty());
  EXPECT_FALSE(voices.empty());
  EXPECT_NE(eq, voices);
  for (int n = 2; n <= 13; ++n) EXPECT_EQ(group(L"6533_eq_option_" + std::to_wstring(n)), eq) << n;
  for (int n = 2; n <= 4; ++n) EXPECT_EQ(group(L"magic_option_" + std::to_wstring(n)), voices) << n;
  for (const wchar_t* name :
       {L"6533_MicIn_option", L"6533_MicMoniter_option", L"magic_enable_option"})
    EXPECT_EQ(group(name), L"") << Narrow(name);

  // The band sliders reach every gain of the shipped presets (a gain they
  // clipped would be saved clipped into a custom equaliser), the levels run
  // from 0 to 100.
  const Json::Value presets = ReadJson(std::string(RUVEMO_SOURCE_DIR) +
                                       "/DefaultData/HD.Json")["Device"][0]["EQHzValueInfo"];
  int lowest = 0, highest = 0, gains = 0;
  for (const Json::Value& preset : presets)
    for (const Json::Value& band : preset) {
      lowest = std::min(lowest, band["value"].asInt());
      highest = std::max(highest, band["value"].asInt());
      ++gains;
    }
  ASSERT_EQ(gains, 120);
  for (int i = 0; i <= 9; ++i) {
    auto* band =
        dynamic_cast<CSliderUI*>(voice->FindSubControl(L"6533_eq_hz_slider_" + std::to_wstring(i)));
    ASSERT_NE(band, nullptr);
    EXPECT_LE(band->GetMinValue(), lowest) << i;
    EXPECT_GE(band->GetMaxValue(), highest) << i;
    EXPECT_FALSE(band->IsHorizontal()) << i;
  }
  for (const wchar_t* name : {L"6533_MicIn_slider", L"6533_MicMoniter_slider"}) {
    auto* level = dynamic_cast<CSliderUI*>(voice->FindSubControl(name));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetMinValue(), 0) << Narrow(name);
    EXPECT_EQ(level->GetMaxValue(), 100) << Narrow(name);
  }
  delete page;
}

// The texts of the headset's panels and of its operation tabs are read
// whole in each language: none is wider than the room its control gives it
// at the control's font, on whichever page the tabs show. In every language
// the note that stands in place of the panels' descriptions where the sound
// is not shaped fits as well.
TEST_F(DevicePagesTest, TheHeadsetTextsFitTheirControlsInEachLanguage) {
  AddMainWindowFonts();
  CResourceManager& resources = CResourceManager::GetInstance();
  // The room of a label's text: the operation tabs are hidden until a
  // headset's bar shows them, so theirs is their fixed width.
  auto expectFits = [&](CLabelUI* label, const QString& text) {
    const QMargins pad = label->GetTextPadding();
    const int width =
        (label->GetFixedWidth() > 0 ? manager.ScaleValue(label->GetFixedWidth()) : label->width()) -
        manager.ScaleValue(pad.left() + pad.right());
    EXPECT_LE(QFontMetrics(manager.GetFont(label->GetFont())).horizontalAdvance(text), width)
        << Narrow(label->GetName()) << ": " << text.toStdString();
  };
  struct Language {
    const wchar_t* file;
    bool everyText;  // else only the notes
  };
  const Language languages[] = {{L"lan_en.xml", true},     {L"lan_cn.xml", true},
                                {L"lan_tw.xml", false},    {L"lan_ja.xml", false},
                                {L"lan_ko.xml", false},    {L"lan_de.xml", false},
                                {L"lan_fr.xml", false},    {L"lan_es.xml", false},
                                {L"lan_pt_br.xml", false}, {L"lan_ru.xml", false}};
  for (const Language& language : languages) {
    SCOPED_TRACE(Narrow(language.file));
    ASSERT_TRUE(resources.LoadLanguage(language.file));
    CContainerUI* page = Build(L"XML\\DeviceXml\\hs6533device.xml");
    ASSERT_NE(page, nullptr);
    auto* keys = dynamic_cast<CTabLayoutUI*>(page->FindSubControl(L"device_key_function_switch"));
    ASSERT_NE(keys, nullptr);
    auto* voice = dynamic_cast<CVoice6533ControlUI*>(page->FindSubControl(L"Voice6533ControlItem"));
    auto* magic = dynamic_cast<CMagicControlUI*>(page->FindSubControl(L"MagicControlItem"));
    ASSERT_NE(voice, nullptr);
    ASSERT_NE(magic, nullptr);
    std::vector<CControlUI*> checked;
    for (const wchar_t* tab : {L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab"})
      checked.push_back(page->FindSubControl(tab));
    for (const bool shaped : {true, false}) {
      voice->ShowSoundShaped(shaped);
      magic->ShowSoundShaped(shaped);
      for (int keyPage : {1, 2}) {
        keys->SelectItem(keyPage);
        page->Relayout();
        SpinUntil([] { return false; }, 50);
        auto* panel = dynamic_cast<CContainerUI*>(keys->GetItemAt(keyPage));
        ASSERT_NE(panel, nullptr);
        int seen = 0;
        for (CControlUI* c : panel->findChildren<CControlUI*>()) {
          if (!c->isVisibleTo(host.get())) continue;
          ++seen;
          const std::wstring name = c->GetName();
          if ((language.everyText && shaped) || (!shaped && name.ends_with(L"_not_shaped")))
            checked.push_back(c);
        }
        EXPECT_GT(seen, 10) << keyPage;
      }
    }
    int texts = 0;
    int notes = 0;
    for (CControlUI* c : checked) {
      auto* label = dynamic_cast<CLabelUI*>(c);
      if (label == nullptr || dynamic_cast<CEditUI*>(c) != nullptr) continue;
      const QString text = QString::fromStdWString(label->GetText());
      if (text.isEmpty()) continue;
      ++texts;
      if (label->GetName().ends_with(L"_not_shaped")) ++notes;
      expectFits(label, text);
    }
    if (language.everyText) EXPECT_GT(texts, 30);
    EXPECT_EQ(notes, 2) << "each panel's note, shown";
    delete page;
  }
  resources.LoadLanguage(L"lan_en.xml");
}

// Saves a picture of the keyboard page with some keys lit when
// RUVEMO_SCREENSHOT_DIR names a folder (for the documentation).
TEST_F(DevicePagesTest, KeyboardPagePicture) {
  const QByteArray dir = qgetenv("RUVEMO_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "RUVEMO_SCREENSHOT_DIR not set";
  CResourceManager::GetInstance().LoadLanguage(L"lan_en.xml");
  AddMainWindowFonts();
  CContainerUI* page = Build(L"XML\\DeviceXml\\keyboarddevice.xml");
  ASSERT_NE(page, nullptr);
  page->SetBkColor(0xFF14161B);
  auto* bar = dynamic_cast<CDeviceProfileUI*>(page->FindSubControl(L"DeviceProfileItem"));
  ASSERT_NE(bar, nullptr);
  const std::string user = PictureUserFolder();
  ASSERT_FALSE(user.empty());
  bar->SetDeviceType(1);
  bar->SetFolders(user, user + "default.Json");
  ASSERT_TRUE(bar->InitProfiles());
  bar->AddProfile();
  bar->SelectOperationTab(1);
  auto* panel = dynamic_cast<CContainerUI*>(page->FindSubControl(L"keyboard_device_key_light"));
  ASSERT_NE(panel, nullptr);
  // A rainbow across the board by column, as the wave effect shows it.
  for (CDeviceKeyButtonUI* b : KeyButtons(panel)) {
    const int x = b->geometry().center().x() * 300 / panel->width();
    const QColor c = QColor::fromHsv(x % 360, 255, 255);
    b->SetLight(true);
    b->SetLightColor(c.red() | c.blue() << 8 | c.green() << 16);
    b->SetLightBrightness(b->geometry().center().y() < panel->height() / 6 ? 120 : 255);
  }
  host->show();
  page->Relayout();
  QApplication::processEvents();
  const QImage image = host->grab().toImage();
  ASSERT_TRUE(image.save(QDir(QString::fromLocal8Bit(dir)).filePath("keyboard_page_static.png")));
}

// Saves pictures of the keyboard page's profile bar with a profile linked to
// an application, its link button beside the other operations, in English
// and in Simplified Chinese, when RUVEMO_SCREENSHOT_DIR names a folder (for
// the documentation), with the combo's list of profiles open below it.
TEST_F(DevicePagesTest, ProfileBarLinkPictures) {
  const QByteArray dir = qgetenv("RUVEMO_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "RUVEMO_SCREENSHOT_DIR not set";
  AddMainWindowFonts();
  const std::string user = PictureUserFolder();
  ASSERT_FALSE(user.empty());
  for (const char* language : {"en", "zh"}) {
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(
        std::string(language) == "zh" ? L"lan_cn.xml" : L"lan_en.xml"));
    CContainerUI* page = Build(L"XML\\DeviceXml\\keyboarddevice.xml");
    ASSERT_NE(page, nullptr);
    page->SetBkColor(0xFF14161B);
    auto* bar = dynamic_cast<CDeviceProfileUI*>(page->FindSubControl(L"DeviceProfileItem"));
    ASSERT_NE(bar, nullptr);
    bar->SetDeviceType(1);
    bar->SetFolders(user, user + "default.Json");
    ASSERT_TRUE(bar->InitProfiles());
    if (bar->Links().size() < 2) bar->AddProfile();
    ASSERT_TRUE(bar->LinkProfile(1, "org.example.SpaceGame"));
    bar->SelectOperationTab(1);
    host->show();
    page->Relayout();
    SpinUntil([] { return false; }, 50);
    QPixmap shot = host->grab(QRect(QPoint(0, 0), QSize(host->width(), 160)));
    // The combo's list as it drops down, drawn below the bar.
    CComboUI* combo = bar->Combo();
    ASSERT_NE(combo, nullptr);
    QPixmap list(combo->width(), 2 * CDeviceProfileUI::kItemHeight);
    list.fill(QColor(0xFF20232B));
    for (int i = 0; i < combo->GetCount(); ++i) {
      CControlUI* item = combo->GetItemAt(i);
      item->resize(combo->width(), CDeviceProfileUI::kItemHeight);
      QPainter p(&list);
      p.drawPixmap(0, i * CDeviceProfileUI::kItemHeight, item->grab());
    }
    QPainter painter(&shot);
    painter.drawPixmap(combo->mapTo(host.get(), QPoint(0, combo->height() + 2)), list);
    painter.end();
    const QString file = QString("profile_bar_link_%1.png").arg(language);
    EXPECT_TRUE(shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(file))) << file.toStdString();
    delete page;
  }
  CResourceManager::GetInstance().LoadLanguage(L"lan_en.xml");
}

// Saves pictures of the headset's sound tab with a custom equaliser and of
// its voice changer tab, in English and in Simplified Chinese, when
// RUVEMO_SCREENSHOT_DIR names a folder (for the documentation). The pad's and
// the headset's lighting pages are taken by the program itself, live.
TEST_F(DevicePagesTest, HeadsetPanelPictures) {
  const QByteArray dir = qgetenv("RUVEMO_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "RUVEMO_SCREENSHOT_DIR not set";
  AddMainWindowFonts();
  const std::string user = PictureUserFolder();
  ASSERT_FALSE(user.empty());

  auto save = [&](CContainerUI* page, const QString& file) {
    host->show();
    page->Relayout();
    SpinUntil([] { return false; }, 50);
    const QImage image = host->grab().toImage();
    EXPECT_TRUE(image.save(QDir(QString::fromLocal8Bit(dir)).filePath(file))) << file.toStdString();
  };
  // A page of its own device type with the bar on the given operation tab.
  auto build = [&](const std::wstring& layout, int deviceType, int tab) -> CContainerUI* {
    CContainerUI* page = Build(layout);
    if (page == nullptr) return nullptr;
    page->SetBkColor(0xFF14161B);
    auto* bar = dynamic_cast<CDeviceProfileUI*>(page->FindSubControl(L"DeviceProfileItem"));
    EXPECT_NE(bar, nullptr);
    if (bar == nullptr) return page;
    bar->SetDeviceType(deviceType);
    bar->SetFolders(user, user + "default.Json");
    EXPECT_TRUE(bar->InitProfiles());
    bar->SelectOperationTab(tab);
    return page;
  };
  const int bass[10] = {10, 4, 0, -3, -4, -3, -2, -1, 0, 0};  // a custom equaliser

  for (const auto& [file, suffix] :
       {std::pair{L"lan_en.xml", "en"}, std::pair{L"lan_cn.xml", "zh"}}) {
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(file));
    // The headset: the sound tab with a custom equaliser chosen, then the
    // voice changer, each shown through its panel.
    CContainerUI* headset = build(L"XML\\DeviceXml\\hs6533device.xml", 7, 6);
    ASSERT_NE(headset, nullptr);
    auto* keys =
        dynamic_cast<CTabLayoutUI*>(headset->FindSubControl(L"device_key_function_switch"));
    ASSERT_NE(keys, nullptr);
    keys->SelectItem(1);
    auto* voice =
        dynamic_cast<CVoice6533ControlUI*>(headset->FindSubControl(L"Voice6533ControlItem"));
    ASSERT_NE(voice, nullptr);
    voice->ShowEqualiserOption(13);
    voice->EnableCustomEqualiser(true);
    for (const wchar_t* name : {L"Footsteps", L"Night 夜间"}) voice->AddCustomName(name);
    voice->SelectCustom(1);
    voice->SetNameText(L"Bass 低音");
    for (int i = 0; i < 10; ++i) voice->SetBand(i, bass[i]);
    voice->ShowMicrophone(true);
    voice->SetMicrophoneLevel(80);
    voice->ShowMonitor(false);
    voice->SetMonitorLevel(50);
    save(headset, QString("headset_page_%1.png").arg(suffix));

    if (auto* bar = dynamic_cast<CDeviceProfileUI*>(headset->FindSubControl(L"DeviceProfileItem")))
      bar->SelectOperationTab(7);
    keys->SelectItem(2);
    auto* magic = dynamic_cast<CMagicControlUI*>(headset->FindSubControl(L"MagicControlItem"));
    ASSERT_NE(magic, nullptr);
    magic->ShowVoiceChanger(true);
    magic->ShowVoice(2);
    save(headset, QString("headset_voice_changer_%1.png").arg(suffix));

    delete headset;
  }
  CResourceManager::GetInstance().LoadLanguage(L"lan_en.xml");
}

}  // namespace
