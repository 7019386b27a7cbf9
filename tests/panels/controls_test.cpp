// The program's own controls: rubber-band selection, key lights, image
// buttons, the pulsing record button, battery indicator, device tabs, the
// plot and ring, list rows and the native-window host.

#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "panels/controls/audio_record.h"
#include "panels/controls/circle_progress.h"
#include "panels/controls/combo_edit_element.h"
#include "panels/controls/device_key_button.h"
#include "panels/controls/device_option.h"
#include "panels/controls/device_power.h"
#include "panels/controls/hand_img_button.h"
#include "panels/controls/hand_img_select_button.h"
#include "panels/controls/hot_frame_list_items.h"
#include "panels/controls/own_controls.h"
#include "panels/controls/redio_macro_button.h"
#include "panels/controls/select_panel.h"
#include "panels/controls/wnd_host.h"
#include "panels/toolkit/edit.h"
#include "panels/toolkit/resource_manager.h"
#include "panels/toolkit/window_impl.h"
#include "tests/panels/qt_test_env.h"

namespace {

// Window used by every test here: it loads the XML_CONTROLS skin and hands each control class name
// it is asked to build to CreateOwnControl, so the skin's custom elements become the program's own
// controls.
class ControlsWnd : public WindowImplBase {
 public:
  std::wstring GetWindowClassName() const override { return L"ControlsWnd"; }
  std::wstring GetSkinFile() override { return L"XML_CONTROLS"; }
  CControlUI* CreateControl(const std::wstring& className) override {
    return CreateOwnControl(className);
  }
};

class ControlsTest : public ::testing::Test {
 protected:
  // Registers the own classes on the shared factory once for the whole suite, before any window is
  // built; the factory test at the end relies on this registration.
  static void SetUpTestSuite() { RegisterOwnControls(*CControlFactory::GetInstance()); }
  // Order matters: the fixture skin and an emptied text table come before the window is created,
  // and the recorder is attached before showing so nothing is missed. The window must be exposed
  // so controls have their laid-out geometry. The final clear drops notifications raised while
  // creating and showing, so each test starts from an empty record.
  void SetUp() override {
    UseFixtureSkin();
    CResourceManager::GetInstance().ClearTexts();
    wnd = std::make_unique<ControlsWnd>();
    ASSERT_TRUE(wnd->Create(nullptr, L"controls"));
    pm = &wnd->GetPaintManager();
    pm->AddNotifier(&recorder);
    wnd->ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get()));
    QCoreApplication::processEvents();
    recorder.seen.clear();
  }
  // The recorder is detached before the window is destroyed, so notifications raised during
  // destruction never reach it.
  void TearDown() override {
    pm->RemoveNotifier(&recorder);
    wnd.reset();
  }
  // Looks a control up by name and casts it; a missing name and a control of another class both
  // yield null, and the failure message carries the name while the test goes on.
  template <class T>
  T* Find(const wchar_t* name) {
    auto* c = dynamic_cast<T*>(pm->FindControl(name));
    EXPECT_NE(c, nullptr) << QString::fromWCharArray(name).toStdString();
    return c;
  }
  // Sends enter and leave straight to the widget, so hover state changes without moving the real
  // pointer; all three positions are (1, 1), inside the widget.
  static void Enter(QWidget* w) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(w, &e);
  }
  static void Leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
  }

  std::unique_ptr<ControlsWnd> wnd;
  CPaintManagerUI* pm = nullptr;
  NotifyRecorder recorder;
};

// keys[0] covers x and y 50 to 69, so a band ending at (50, 50) includes its corner pixel while
// one ending at (49, 49) misses it. Each band replaces the previous selection, a band drawn from
// bottom right to top left is normalised, and a band over empty space clears everything. Only a
// press released without moving raises no click_select_end.
TEST_F(ControlsTest, RubberBandSelectsTheKeyButtonsItTouches) {
  auto* panel = Find<CSelectPanelUI>(L"device_key_light");
  CDeviceKeyButtonUI* keys[] = {Find<CDeviceKeyButtonUI>(L"key_0"),
                                Find<CDeviceKeyButtonUI>(L"key_1"),
                                Find<CDeviceKeyButtonUI>(L"key_2")};
  ASSERT_EQ(keys[0]->geometry(), QRect(50, 50, 20, 20));
  struct Case {
    const char* what;
    QPoint from, to;
    std::array<bool, 3> selected;
    bool notified;
  } cases[] = {
      {"band over two keys", {30, 30}, {110, 60}, {true, true, false}, true},
      {"band drawn backwards", {175, 105}, {115, 65}, {false, true, true}, true},
      {"touching one corner only", {30, 30}, {50, 50}, {true, false, false}, true},
      {"stopping a pixel short", {30, 30}, {49, 49}, {false, false, false}, true},
      {"band in empty space after a selection", {30, 30}, {110, 60}, {true, true, false}, true},
      {"", {200, 5}, {250, 20}, {false, false, false}, true},
      {"click without moving keeps the selection",
       {200, 5},
       {200, 5},
       {false, false, false},
       false},
  };
  // The move is skipped when both points match, so the last case is a plain click; the recorder is
  // cleared per case so notification counts are per gesture.
  for (const auto& c : cases) {
    recorder.seen.clear();
    QTest::mousePress(panel, Qt::LeftButton, {}, c.from);
    if (c.to != c.from) QTest::mouseMove(panel, c.to);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, c.to);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(keys[i]->IsSelected(), c.selected[i]) << c.what << i;
    const auto ends = recorder.OfType(L"click_select_end");
    EXPECT_EQ(ends.size(), c.notified ? 1u : 0u) << c.what;
    if (!ends.empty()) {
      EXPECT_EQ(ends[0].sender, L"device_key_light");
    }
  }
  // After the last release no band is left.
  EXPECT_TRUE(panel->GetSelectionRect().isEmpty());
}

TEST_F(ControlsTest, LitKeyButtonDrawsItsLightImageInTheLightColour) {
  auto* key = Find<CDeviceKeyButtonUI>(L"key_0");
  // 255 in the packed layout below is red only.
  EXPECT_EQ(key->GetLightColor(), 255u);  // initial: red
  EXPECT_EQ(key->GetLightBrightness(), 200);
  // Pixel (10, 10) before lighting is the baseline that brightness 0 and light off must return to.
  const QRgb unlit = key->grab().toImage().pixel(10, 10);
  struct Case {
    // For example 0x00102030 splits into red 0x30, blue 0x20 and green 0x10, giving QColor(0x30,
    // 0x10, 0x20).
    std::uint32_t packed;  // red | blue << 8 | green << 16
    int brightness;
    QColor expected;
  } cases[] = {
      {0x000000FF, 255, QColor(255, 0, 0)},
      {0x00FF0000, 255, QColor(0, 255, 0)},
      {0x0000FF00, 255, QColor(0, 0, 255)},
      {0x00102030, 255, QColor(0x30, 0x10, 0x20)},
  };
  key->SetLight(true);
  for (const auto& c : cases) {
    key->SetLightColor(c.packed);
    key->SetLightBrightness(c.brightness);
    EXPECT_EQ(QColor(key->grab().toImage().pixel(10, 10)), c.expected) << std::hex << c.packed;
  }
  // A lit key at brightness 0 draws exactly as an unlit one.
  key->SetLightBrightness(0);
  EXPECT_EQ(key->grab().toImage().pixel(10, 10), unlit);
  key->SetLightBrightness(255);
  key->SetLight(false);
  EXPECT_EQ(key->grab().toImage().pixel(10, 10), unlit);

  // A double click raises dbclick with the key's own name as sender.
  QTest::mouseDClick(key, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_FALSE(recorder.OfType(L"dbclick").empty());
  EXPECT_EQ(recorder.OfType(L"dbclick")[0].sender, L"key_0");
}

// A key button without images draws its cap; lit, its frame shows the light
// colour at the light's brightness, and the legend stays on top.
TEST_F(ControlsTest, KeyButtonWithoutImagesDrawsItsCapAndLight) {
  // A standalone key, not placed in the window; at 40 by 40 its centre is cap and pixel (1, 20)
  // lies on the left frame where the light shows.
  CDeviceKeyButtonUI key;
  key.resize(40, 40);
  const QImage unlit = key.grab().toImage();
  const QColor cap(unlit.pixel(20, 20));
  EXPECT_LT(cap.value(), 80) << "a dark cap is drawn";
  EXPECT_GT(cap.alpha(), 0);

  key.SetLight(true);
  key.SetLightColor(0x0000FF);  // red
  key.SetLightBrightness(255);
  const QColor frame(key.grab().toImage().pixel(1, 20));
  EXPECT_GT(frame.red(), 200);
  EXPECT_LT(frame.green(), 60);
  // Lowering brightness from 255 to 60 darkens the red channel of the same frame pixel.
  key.SetLightBrightness(60);
  EXPECT_LT(QColor(key.grab().toImage().pixel(1, 20)).red(), frame.red());

  key.SetLightBrightness(255);
  key.SetLightColor(0xFF0000);  // green
  EXPECT_GT(QColor(key.grab().toImage().pixel(1, 20)).green(), 200);
  // Turning the light off gives back the very first image, pixel for pixel.
  key.SetLight(false);
  EXPECT_EQ(key.grab().toImage(), unlit);
}

// A self-drawn cap keeps its pictures between paints; after any change of
// what it shows it must look like a cap built in the new state.
TEST_F(ControlsTest, KeyButtonCapRedrawsWhatChangedSinceItsLastPaint) {
  // Each case paints a key once, changes it, and compares it with a key that got the same change
  // before its first paint.
  struct Case {
    const char* what;
    std::function<void(CDeviceKeyButtonUI&)> change;
  } cases[] = {
      {"legend", [](CDeviceKeyButtonUI& k) { k.SetText(L"Shift"); }},
      {"selected", [](CDeviceKeyButtonUI& k) { k.SetSelected(true); }},
      {"chosen", [](CDeviceKeyButtonUI& k) { k.SetChosen(true); }},
      {"disabled", [](CDeviceKeyButtonUI& k) { k.SetEnabled(false); }},
      {"text colour", [](CDeviceKeyButtonUI& k) { k.SetTextColor(0xFFFF0000); }},
      {"size", [](CDeviceKeyButtonUI& k) { k.resize(60, 40); }},
      {"light off", [](CDeviceKeyButtonUI& k) { k.SetLight(false); }},
      {"light colour", [](CDeviceKeyButtonUI& k) { k.SetLightState(0xFF0000, 90); }},
  };
  auto setUp = [](CDeviceKeyButtonUI& k) {
    k.resize(40, 40);
    k.SetText(L"A");
    k.SetTextColor(0xFFFFFFFF);
    k.SetLight(true);
    k.SetLightState(0x0000FF, 255);
  };
  for (const auto& c : cases) {
    CDeviceKeyButtonUI cached;
    setUp(cached);
    const QImage before = cached.grab().toImage();
    c.change(cached);
    CDeviceKeyButtonUI fresh;
    setUp(fresh);
    c.change(fresh);
    const QImage expected = fresh.grab().toImage();
    // Guards the comparison: if a change left the picture as it was, equality with the fresh key
    // would prove nothing about redrawing.
    EXPECT_NE(expected, before) << c.what;
    EXPECT_EQ(cached.grab().toImage(), expected) << c.what;
  }
}

// On a 60 by 60 button the delete rectangle spans x 30 to 49 and y 31 to 50, so (30, 31) is inside
// and (50, 40) is outside.
TEST_F(ControlsTest, ImageButtonDeleteCornerRaisesDeleteInsteadOfClick) {
  auto* button = Find<CHandImgButtonUI>(L"img_btn");
  ASSERT_EQ(button->size(), QSize(60, 60));
  EXPECT_EQ(button->GetDeleteRect(), QRect(30, 31, 20, 20));
  struct Case {
    bool deletable;
    QPoint release;
    const wchar_t* expected;
  } cases[] = {
      {true, {40, 40}, L"click_handdelete"},
      {true, {30, 31}, L"click_handdelete"},  // the corner's first pixel
      {true, {50, 40}, L"click"},             // just right of the corner
      {true, {10, 10}, L"click"},
      {false, {40, 40}, L"click"},
  };
  // Press and release at the same point give exactly one notification: click_handdelete inside the
  // corner of a deletable button, click otherwise.
  for (const auto& c : cases) {
    button->SetDeletable(c.deletable);
    recorder.seen.clear();
    QTest::mousePress(button, Qt::LeftButton, {}, c.release);
    QTest::mouseRelease(button, Qt::LeftButton, {}, c.release);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].type, c.expected);
    EXPECT_EQ(recorder.seen[0].sender, L"img_btn");
  }
  recorder.seen.clear();
  // Hover sets the UISTATE_HOT bit and raises msenter; leaving clears it and raises msleave, both
  // with zero parameters.
  Enter(button);
  EXPECT_TRUE(button->GetButtonState() & UISTATE_HOT);
  Leave(button);
  EXPECT_FALSE(button->GetButtonState() & UISTATE_HOT);
  EXPECT_EQ(recorder.seen, (std::vector<NotifyRecord>{{L"msenter", L"img_btn", 0, 0},
                                                      {L"msleave", L"img_btn", 0, 0}}));
}

// The source offset moves opposite to the drag and is clamped to the image: a drag of (-30, -10)
// gives (30, 10); then (-39, -39) gives (69, 49), clamped to (69, 40); then (-200, -50) gives
// (269, 90), clamped to (150, 40); then (200, 200) clamps to (0, 0). Offsets carry over from one
// drag to the next.
TEST_F(ControlsTest, ImageSelectButtonShowsAButtonSizedPartThatDragsWithinTheImage) {
  auto* button = Find<CHandImgSelectButtonUI>(L"img_select");
  ASSERT_EQ(button->size(), QSize(50, 60));
  EXPECT_EQ(button->GetCursorShape(), Qt::PointingHandCursor);
  EXPECT_EQ(button->GetShownImage(), L"file='big.svg' source='0,0,50,60'");
  struct Step {
    QPoint press, move;
    QPoint offset;
  } steps[] = {
      {{40, 30}, {10, 20}, {30, 10}},    // dragging left and up shows more of the right and bottom
      {{40, 40}, {1, 1}, {69, 40}},      // bottom edge reached
      {{1, 1}, {-199, -49}, {150, 40}},  // right edge reached
      {{1, 1}, {201, 201}, {0, 0}},
  };
  for (const auto& s : steps) {
    QTest::mousePress(button, Qt::LeftButton, {}, s.press);
    QTest::mouseMove(button, s.move);
    QTest::mouseRelease(button, Qt::LeftButton, {}, s.move);
    EXPECT_EQ(button->GetSourceOffset(), s.offset);
  }
  // An image smaller than the 50 by 60 button is drawn whole, with a dest rectangle of its own
  // size instead of a source window.
  button->SetHandImage(L"light.svg");  // smaller than the button: whole image, natural size
  EXPECT_EQ(button->GetShownImage(), L"file='light.svg' dest='0,0,10,10'");
}

// Starting from 255 each tick moves the fade by 20: down to 95, then 75 is held at the floor of
// 80, then back up, so twelve ticks end at 140.
TEST_F(ControlsTest, RecordButtonPulsesItsFadeBetween80And255) {
  auto* button = Find<CRedioMacroButtonUI>(L"macro_btn_starredio");
  button->SetPulsing(true);
  EXPECT_TRUE(button->HasTimer(CRedioMacroButtonUI::kPulseTimer));
  std::vector<int> fades;
  for (int i = 0; i < 12; ++i) {
    button->DoTimer(CRedioMacroButtonUI::kPulseTimer);
    fades.push_back(button->GetFade());
  }
  EXPECT_EQ(fades, (std::vector<int>{235, 215, 195, 175, 155, 135, 115, 95, 80, 100, 120, 140}));
  // The fore image string carries the current fade.
  EXPECT_EQ(button->GetForeImage(), L"res='light.svg' fade='140'");
  button->SetPulsing(false);
  EXPECT_FALSE(button->HasTimer(CRedioMacroButtonUI::kPulseTimer));
  // A timer id other than the pulse timer is passed on as a timer notification with the id as
  // wParam.
  button->DoTimer(7);  // other timers are plain "timer" notifications
  EXPECT_EQ(recorder.OfType(L"timer"),
            (std::vector<NotifyRecord>{{L"timer", L"macro_btn_starredio", 7, 0}}));
}

// Block bytes as the cases use them: 0 is the level, 1 the charge state (0 powered, 1 charging, 2
// full), 3 the wireless flag and, for kind 3, 5 the phone value. The progress value is 100 minus
// the level, so 30 gives 70. Charging wirelessly hides the bar and shows the wireless logo; an
// unknown phone value such as 9 gives Phone_type_no_device.
TEST_F(ControlsTest, BatteryIndicatorShowsLevelChargeWirelessAndPhone) {
  auto* power = Find<CMpDevicePowerUI>(L"power0");
  auto* progress = Find<CProgressUI>(L"device_Power_progress");
  struct Case {
    const char* what;
    int kind;
    std::vector<std::uint8_t> block;
    int progressValue;
    const wchar_t* text;
    bool progressShown;
    const wchar_t* status;
    bool logoShown;
    const wchar_t* phone;
  } cases[] = {
      {"level 30 powered",
       2,
       {30, 0, 0, 0},
       70,
       L"30%",
       true,
       L"file='power/powered.png'",
       false,
       L""},
      {"charging wireless",
       2,
       {55, 1, 0, 1},
       45,
       L"55%",
       false,
       L"file='power/wuxian_powering.png'",
       true,
       L""},
      {"charging by cable",
       1,
       {80, 1, 0, 0},
       20,
       L"80%",
       true,
       L"file='power/powering.png'",
       false,
       L""},
      {"full", 1, {100, 2, 0, 1}, 0, L"100%", true, L"file='power/power.png'", true, L""},
      {"pad with a phone",
       3,
       {10, 0, 0, 0, 0, 2},
       90,
       L"10%",
       true,
       L"file='power/powered.png'",
       false,
       L"Phone_type_samsung"},
      {"pad, unknown phone value",
       3,
       {10, 0, 0, 0, 0, 9},
       90,
       L"10%",
       true,
       L"file='power/powered.png'",
       false,
       L"Phone_type_no_device"},
      {"one byte block reads as zero-padded",
       3,
       {100},
       0,
       L"100%",
       true,
       L"file='power/powered.png'",
       false,
       L"Phone_type_no_device"},
  };
  for (const auto& c : cases) {
    power->SetKind(c.kind, 0);
    // The phone text is reset each case so the check sees only what this call wrote.
    Find<CControlUI>(L"device_phone_type")->SetText(L"");
    power->ShowBattery(c.block.data(), c.block.size());
    EXPECT_EQ(progress->GetValue(), c.progressValue) << c.what;
    EXPECT_EQ(Find<CControlUI>(L"device_power_value")->GetText(), c.text) << c.what;
    EXPECT_EQ(progress->IsVisible(), c.progressShown) << c.what;
    EXPECT_EQ(Find<CControlUI>(L"device_power_status")->GetBkImage(), c.status) << c.what;
    // The wireless logo is checked only for kinds other than 3.
    if (c.kind != 3) {
      EXPECT_EQ(Find<CControlUI>(L"device_wuxian_logo")->IsVisible(), c.logoShown);
    }
    EXPECT_EQ(Find<CControlUI>(L"device_phone_type")->GetText(), c.phone) << c.what;
  }
  // A null block with a nonzero size counts as empty: level 0, so progress 100.
  power->ShowBattery(nullptr, 64);  // no block: an empty one
  EXPECT_EQ(progress->GetValue(), 100);
  power->ShowLayout(false);
  EXPECT_FALSE(Find<CControlUI>(L"device_power_Layout")->IsVisible());
}

// Before any report the box shows nothing (not a full battery nobody read);
// a level at or below 20 % is drawn in the warning colour; a device that went
// away shows nothing again, and a device without a battery never shows one.
TEST_F(ControlsTest, BatteryIndicatorShowsNothingUntilAReportAndWarnsWhenLow) {
  // The box needs both a report and ShowLayout(true) to be visible; either alone keeps it hidden.
  auto* power = Find<CMpDevicePowerUI>(L"power0");
  auto* layout = Find<CControlUI>(L"device_power_Layout");
  auto* progress = Find<CProgressUI>(L"device_Power_progress");
  auto* value = Find<CControlUI>(L"device_power_value");
  power->SetKind(2, 0);
  power->ShowLayout(true);
  EXPECT_FALSE(layout->IsVisible()) << "no report yet";
  EXPECT_FALSE(power->HasReport());

  struct Case {
    std::uint8_t level;
    std::uint32_t colour;
    const wchar_t* text;
  } cases[] = {
      {100, CMpDevicePowerUI::kLevelColour, L"100%"},
      {21, CMpDevicePowerUI::kLevelColour, L"21%"},
      {20, CMpDevicePowerUI::kLowLevelColour, L"20%"},
      {0, CMpDevicePowerUI::kLowLevelColour, L"0%"},
      {21, CMpDevicePowerUI::kLevelColour, L"21%"},    // back from low
      {250, CMpDevicePowerUI::kLevelColour, L"100%"},  // out of range reads as full
  };
  // Levels of 20 and below turn both the bar and the value text to kLowLevelColour; 21 returns the
  // bar to kLevelColour and the text to kValueColour, and 250 is shown as 100 %.
  for (const auto& c : cases) {
    const std::uint8_t block[4] = {c.level, 0, 0, 0};
    power->ShowBattery(block, sizeof block);
    EXPECT_TRUE(layout->IsVisible()) << int(c.level);
    EXPECT_EQ(progress->GetBkColor(), c.colour) << int(c.level);
    EXPECT_EQ(value->GetText(), c.text);
    EXPECT_EQ(value->GetTextColor(), c.colour == CMpDevicePowerUI::kLevelColour
                                         ? CMpDevicePowerUI::kValueColour
                                         : CMpDevicePowerUI::kLowLevelColour);
  }

  // Losing the device hides the box and clears the text, whatever ShowLayout said.
  power->ShowNoReport();
  EXPECT_FALSE(layout->IsVisible());
  EXPECT_EQ(value->GetText(), L"");
  // With ShowLayout(false) a report is taken but not shown; turning the layout back on shows it
  // because a report exists.
  power->ShowLayout(false);
  const std::uint8_t half[1] = {50};
  power->ShowBattery(half, 1);
  EXPECT_FALSE(layout->IsVisible()) << "no battery to show";
  power->ShowLayout(true);
  EXPECT_TRUE(layout->IsVisible());
}

// The key chosen for an assignment is ringed and washed in the accent
// colour, a key selected for colouring is ringed; neither looks like the key
// under the pointer, which stays grey. A disabled key looks different from an
// enabled one.
TEST_F(ControlsTest, ChosenAndSelectedKeysStandOutFromHotAndDisabledKeys) {
  // Builds a fresh 40 by 40 key per state, so states never mix and each image shows one setting
  // alone.
  auto cap = [](const std::function<void(CDeviceKeyButtonUI&)>& set) {
    CDeviceKeyButtonUI key;
    key.resize(40, 40);
    set(key);
    return key.grab().toImage();
  };
  const QImage plain = cap([](CDeviceKeyButtonUI&) {});
  const QImage chosen = cap([](CDeviceKeyButtonUI& k) { k.SetChosen(true); });
  const QImage selected = cap([](CDeviceKeyButtonUI& k) { k.SetSelected(true); });
  const QImage hot = cap([](CDeviceKeyButtonUI& k) { k.SetButtonState(UISTATE_HOT); });
  const QImage disabled = cap([](CDeviceKeyButtonUI& k) { k.SetEnabled(false); });

  // Accent here means blue exceeding red by more than 40; the face sample is at (20, 16) and the
  // edge sample at (1, 20).
  auto accented = [](const QColor& c) { return c.blue() - c.red() > 40; };
  const QPoint face(20, 16), edge(1, 20);
  EXPECT_TRUE(accented(chosen.pixelColor(face))) << "the chosen key's face takes the accent";
  EXPECT_TRUE(accented(chosen.pixelColor(edge)));
  EXPECT_FALSE(accented(selected.pixelColor(face)));
  EXPECT_GT(selected.pixelColor(edge).blue(), 200) << "a solid ring, not a faint border";
  EXPECT_FALSE(accented(hot.pixelColor(face)));
  EXPECT_FALSE(accented(hot.pixelColor(edge)));
  EXPECT_NE(disabled.pixelColor(face), plain.pixelColor(face));
}

// Before any SetKind the tab shows the unknow icons. Kind picks the icon prefix: 1 kb, 2 ms
// whatever the role, 4 and 7 hd, 5 hub, 9 unknow; kind 3 needs role 0 for hard_mp or 1 for
// soft_mp, and role 2 leaves the previous soft_mp icons, so that case depends on the one before
// it.
TEST_F(ControlsTest, DeviceTabPicksIconsByKindAndRoleAndSwitchesToTheSynchronisedPair) {
  auto* tab = Find<CDeviceOptionUI>(L"tab0");
  auto* option = Find<COptionUI>(L"device_select");
  EXPECT_EQ(tab->GetNormalImage(), L"common/device_ico/unknow_device_normal.png");
  struct Case {
    int kind, role;
    const wchar_t* prefix;
  } cases[] = {
      {1, 0, L"kb"},      {2, 5, L"ms"}, {3, 0, L"hard_mp"}, {3, 1, L"soft_mp"},
      {3, 2, L"soft_mp"},  // neither role: the previous icons stay
      {4, 0, L"hd"},      {7, 0, L"hd"}, {5, 0, L"hub"},     {9, 0, L"unknow"},
  };
  for (const auto& c : cases) {
    tab->SetKind(c.kind, c.role);
    const std::wstring prefix = c.prefix;
    EXPECT_EQ(option->GetNormalImage(), L"common/device_ico/" + prefix + L"_device_normal.png");
    EXPECT_EQ(option->GetForeImage(), L"common/device_ico/" + prefix + L"_device_normal.png");
    EXPECT_EQ(option->GetSelectedImage(), L"common/device_ico/" + prefix + L"_device_selected.png");
    // The name label keeps an untranslated text key built from the same prefix.
    EXPECT_EQ(Find<CControlUI>(L"device_select_name")->GetRawText(), prefix + L"_device_name_text");
  }
  tab->SetKind(1, 0);
  recorder.seen.clear();
  // Switching on raises one selectchanged from synchro_device_select with wParam 1 and swaps the
  // icons to their synchro variants; switching off returns to the plain ones.
  tab->SetSynchronised(true);
  EXPECT_TRUE(tab->IsSynchronised());
  EXPECT_EQ(recorder.seen,
            (std::vector<NotifyRecord>{{L"selectchanged", L"synchro_device_select", 1, 0}}));
  EXPECT_EQ(option->GetNormalImage(), L"common/device_ico/kb_device_synchro_normal.png");
  EXPECT_EQ(option->GetSelectedImage(), L"common/device_ico/kb_device_synchro_selected.png");
  tab->ShowSynchronise(false);
  EXPECT_FALSE(Find<CControlUI>(L"synchro_device_select")->IsVisible());
  tab->SetSynchronised(false);
  EXPECT_EQ(option->GetNormalImage(), L"common/device_ico/kb_device_normal.png");

  tab->SetVisible(false);
  EXPECT_FALSE(tab->GetVisibleFlag());
  // The link failure counter counts to 19 and the twentieth call returns 0, wrapping it.
  for (int i = 0; i < 19; ++i) tab->CountLinkFailure();
  EXPECT_EQ(tab->LinkFailures(), 19);
  EXPECT_EQ(tab->CountLinkFailure(), 0);  // wraps at 20
  EXPECT_EQ(tab->BatteryIndex(), -1);
}

TEST_F(ControlsTest, RingSweepAndPlotLines) {
  auto* ring = Find<CCircleProgressUI>(L"ring");
  struct Case {
    int min, max, value;
    double sweep;
  } cases[] = {{0, 100, 25, 90.0}, {0, 100, 100, 360.0}, {0, 200, 50, 90.0}, {5, 5, 5, 0.0}};
  // Sweep is the value's share of the range times 360: 25 in 0 to 100 and 50 in 0 to 200 both give
  // 90, and the empty range 5 to 5 gives 0.
  for (const auto& c : cases) {
    // The minimum drops to -1000 before the maximum and then the real minimum are set, so no
    // case's maximum is set against a minimum left from the case before.
    ring->SetMinValue(-1000);
    ring->SetMaxValue(c.max);
    ring->SetMinValue(c.min);
    ring->SetValue(c.value);
    EXPECT_DOUBLE_EQ(ring->SweepDegrees(), c.sweep);
  }

  auto* plot = Find<CAudioRecordUI>(L"plot");
  // Samples are indexed 0 to 255; index 256 lies past the end and reads 0.
  EXPECT_EQ(plot->GetSample(0), 0);
  EXPECT_EQ(plot->GetSample(255), 255);
  EXPECT_EQ(plot->GetSample(256), 0);
  ASSERT_EQ(plot->height(), 60);
  // On a 60 pixel plot, 4096 is half of full scale and reaches y = 30. Sample 3 is drawn in column
  // 6, twice its index, so (6, 31) is on the line, (6, 28) above it, and column 7 stays blank.
  plot->SetSample(3, 4096);  // half the full scale: line from y = 30 down
  const QImage image = plot->grab().toImage();
  EXPECT_EQ(QColor(image.pixel(6, 31)), QColor(Qt::black));
  EXPECT_EQ(QColor(image.pixel(6, 28)), QColor(Qt::white));
  EXPECT_EQ(QColor(image.pixel(7, 40)), QColor(Qt::white));  // odd columns stay white
}

TEST_F(ControlsTest, StepRowIsBuiltFromItsLayoutAndRaisesItsNotifications) {
  // The row's parts come from its layout, which replaces the element named dropped.
  auto* row = Find<CComboEditContainerElementUI>(L"macro_action");
  ASSERT_NE(row->Text1(), nullptr);
  ASSERT_NE(row->Text2(), nullptr);
  ASSERT_NE(row->DelayEdit(), nullptr);
  EXPECT_EQ(pm->FindControl(L"dropped"), nullptr);  // replaced by the layout's children
  auto* list = Find<CListUI>(L"macro_action_list");
  // A click selects row 0 in the list (lParam -1 as the previous index), then raises itemclick and
  // itemactivate from the row.
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(recorder.seen, (std::vector<NotifyRecord>{{L"itemselect", L"macro_action_list", 0, -1},
                                                      {L"itemclick", L"macro_action", 0, 0},
                                                      {L"itemactivate", L"macro_action", 0, 0}}));
  recorder.seen.clear();
  row->setFocus();
  // Return raises return and then itemactivate.
  QTest::keyClick(row, Qt::Key_Return);
  EXPECT_EQ(recorder.seen, (std::vector<NotifyRecord>{{L"return", L"macro_action", 0, 0},
                                                      {L"itemactivate", L"macro_action", 0, 0}}));
  // Ctrl toggles in a multi-select list.
  list->SetMultiSelect(true);
  // The row is already selected from the click, so the first Ctrl press deselects it and the
  // second selects it again.
  QTest::mousePress(row, Qt::LeftButton, Qt::ControlModifier, QPoint(2, 2));
  EXPECT_FALSE(row->IsSelected());
  QTest::mousePress(row, Qt::LeftButton, Qt::ControlModifier, QPoint(2, 2));
  EXPECT_TRUE(row->IsSelected());
}

TEST_F(ControlsTest, HotFrameShowsOnlyWhileHotAndNotSelected) {
  // The frame needs hot and not selected: selecting a hot item hides it, and leaving hides it too.
  auto* item = Find<CCloudShareListItemUI>(L"cloud0");
  EXPECT_FALSE(item->ShowsHotFrame());
  Enter(item);
  EXPECT_TRUE(item->ShowsHotFrame());
  item->Select(true);
  EXPECT_FALSE(item->ShowsHotFrame());
  item->Select(false);
  Leave(item);
  EXPECT_FALSE(item->ShowsHotFrame());
  // Activate reports success and raises itemactivate from the item.
  EXPECT_TRUE(item->Activate());
  EXPECT_EQ(recorder.OfType(L"itemactivate").back().sender, L"cloud0");
}

TEST_F(ControlsTest, HostedWindowFollowsTheControl) {
  auto* root = Find<CContainerUI>(L"root");
  // The host gets a fixed height of 20 and is laid out in root before a native widget is attached.
  auto* host = new CWndUI();
  host->SetFixedHeight(20);
  root->Add(host);
  root->Relayout();
  QWidget native(wnd.get());
  // Attaching copies the host's geometry to the widget and shows it; hiding the host hides the
  // widget, and after showing again and a relayout the geometry matches once more.
  host->Attach(&native);
  EXPECT_EQ(native.geometry(), host->geometry());
  EXPECT_TRUE(native.isVisible());
  host->SetVisible(false);
  EXPECT_FALSE(native.isVisible());
  host->SetVisible(true);
  root->Relayout();
  EXPECT_TRUE(native.isVisible());
  EXPECT_EQ(native.geometry(), host->geometry());
  // Detaching before the stack widget goes out of scope leaves the host with no widget to follow.
  host->Detach();
}

TEST_F(ControlsTest, FactoryKnowsTheOwnClassesByElementName) {
  // Each element name must build a control whose class equals the name ignoring case, or equals it
  // once UI is appended to the class; Wnd is accepted as is.
  for (const wchar_t* element :
       {L"SelectPanel", L"DeviceOption", L"MpDevicePower", L"Wnd", L"CloudShareListItemUI",
        L"UpdateInfoListItemUI", L"ComboEditContainerElement", L"AudioRecord"}) {
    std::unique_ptr<CControlUI> c(CControlFactory::GetInstance()->CreateControl(element));
    ASSERT_NE(c, nullptr) << QString::fromWCharArray(element).toStdString();
    EXPECT_TRUE(EqualsNoCase(c->GetClass(), element) ||
                EqualsNoCase(c->GetClass() + L"UI", element) || c->GetClass() == L"Wnd");
  }
  // An unregistered name yields null.
  EXPECT_EQ(CControlFactory::GetInstance()->CreateControl(L"QuorvaneKeyboardDevice"), nullptr);
  // The lookup ignores case: a lower-case name builds the CircleProgress class.
  EXPECT_EQ(CreateOwnControl(L"circleprogress")->GetClass(), L"CircleProgress");
}

}  // namespace
