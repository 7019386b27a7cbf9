/*
 * Reads and stores the colour of a mouse's DPI stage, and runs the colour picker for it.
 * ShownDpiStageColour prefers the page's swatch and falls back to the profile's stage list.
 * StoreDpiStageColour updates the swatch, the stage list, the saved profile and the device
 * settings, in that order. CDpiColourPicker::Open keeps one picker at a time, tracked by the
 * QPointer picker_. It runs the picker modally, or through the test hook, and stores the colour
 * only on confirmation while the page still exists.
 */
#include "shell/dpi_colour_picker.h"

#include "devices/mouse/mouse_device_core.h"
#include "panels/color_select_wnd.h"
#include "platform/debug_output.h"
#include "shell/mouse/mouse_settings_controls.h"
#include "shell/quorvane_usb_device.h"

namespace {

bool StageInRange(int stage) { return stage >= 0 && stage < CMouseSettingsControls::kStages; }

}  // namespace

uint32_t ShownDpiStageColour(CContainerUI& page, CMouseDeviceCore& core, int stage) {
  const uint32_t shown = CMouseSettingsControls(page, core).DpiStageColour(stage);
  // A swatch colour of 0 counts as no swatch, so the profile's stage decides instead.
  if (shown != 0) return shown;
  const std::vector<DpiStageRecord> stages = core.GetDpiStages();
  if (stage < 0 || static_cast<size_t>(stage) >= stages.size()) return 0xFF000000u;
  const DpiStageRecord& s = stages[static_cast<size_t>(stage)];
  // Packs the stage as opaque ARGB: red 0x12, green 0x34 and blue 0x56 give 0xFF123456.
  return 0xFF000000u | static_cast<uint32_t>(s.StageColorR) << 16 |
         static_cast<uint32_t>(s.StageColorG) << 8 | s.StageColorB;
}

int StoreDpiStageColour(CContainerUI& page, CMouseDeviceCore& core, int stage, uint32_t argb) {
  if (!StageInRange(stage)) return 0;
  CMouseSettingsControls(page, core).SetDpiStageColour(stage, argb);
  std::vector<DpiStageRecord> stages = core.GetDpiStages();
  // Stage 3 on a two-stage list grows it to four entries, so the indexed write below stays in
  // bounds.
  if (stages.size() < static_cast<size_t>(stage) + 1) stages.resize(static_cast<size_t>(stage) + 1);
  DpiStageRecord& s = stages[static_cast<size_t>(stage)];
  // Each cast keeps only the low byte of its shift, so argb's alpha byte never reaches the
  // profile.
  s.StageColorR = static_cast<uint8_t>(argb >> 16);
  s.StageColorG = static_cast<uint8_t>(argb >> 8);
  s.StageColorB = static_cast<uint8_t>(argb);
  core.SetDpiStages(stages);
  core.SaveProfile();
  return core.WriteSystemSettings(0, 0, 1);
}

CColorSelectWnd* CDpiColourPicker::Picker() const {
  return static_cast<CColorSelectWnd*>(picker_.data());
}

void CDpiColourPicker::Close() {
  if (CColorSelectWnd* picker = Picker()) picker->Close(kColourPickerClosed);
}

int CDpiColourPicker::Open(QWidget* owner, CQuorvaneUSBDevice* page, int stage, int scale) {
  // Refusing while a picker is open keeps picker_ tracking a single window.
  if (IsOpen() || page == nullptr || !StageInRange(stage)) return -1;
  auto* mouse = dynamic_cast<CMouseDeviceCore*>(&page->Core());
  if (mouse == nullptr) return -1;
  // The page outlives the picker (device pages stay while the program
  // runs), but the check costs nothing.
  QPointer<CQuorvaneUSBDevice> target(page);

  auto* picker = new CColorSelectWnd();
  picker_ = picker;
  picker->Create(owner, L"PalletDialog", 0, UI_WNDSTYLE_EX_TOOLWINDOW);
  picker->SetDPI(scale);
  picker->SetCurrentColour(ShownDpiStageColour(*page, *mouse, stage));
  picker->ShowSevenColour(false);
  picker->CenterWindow();
  // The hook gets the fully prepared picker, so tests see the same colour and placement as a real
  // run.
  const int result = hook_ ? hook_(*picker) : picker->ShowModal();
  // The owner going away during the run takes the picker with it.
  if (picker_.isNull()) return kColourPickerClosed;
  const uint32_t colour = picker->ResultColour();
  // Clearing picker_ first makes IsOpen false at once; deleteLater frees the window only once
  // control is back in the event loop.
  picker_ = nullptr;
  picker->deleteLater();

  // target is null if the page was destroyed during the modal run; then nothing is stored, but the
  // result is still returned.
  if (result == kColourPickerConfirmed && !target.isNull()) {
    const int written = StoreDpiStageColour(*target, *mouse, stage, colour);
    // A failed write is only logged; the swatch and the saved profile already hold the new colour.
    if (written != 1) DebugOutputF("DPI stage %d colour: settings write gave %d", stage, written);
  }
  return result;
}
