/*
 * Fills the battery indicator from a power block copied into a zeroed 64-byte buffer. The level,
 * capped at 100, sets the progress bar, the percent label and their colours; the charge-state byte
 * picks the status image and whether the bar shows; for kind 3 another byte picks the phone entry.
 * The whole layout is visible only when present_ (set by ShowLayout) and reported_ (set by
 * ShowBattery, cleared by ShowNoReport) are both true, and ApplyVisibility recomputes this after
 * each change.
 */
#include "panels/controls/device_power.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "panels/toolkit/label.h"
#include "panels/toolkit/progress.h"

CMpDevicePowerUI::CMpDevicePowerUI(QWidget* parent) : CHorizontalLayoutUI(parent) {}

void CMpDevicePowerUI::SetKind(int kind, int role) {
  kind_ = kind;
  role_ = role;
}

void CMpDevicePowerUI::ShowLayout(bool on) {
  present_ = on;
  ApplyVisibility();
}

void CMpDevicePowerUI::ShowNoReport() {
  reported_ = false;
  // The old percentage is cleared so it cannot reappear with the next ShowLayout before a new
  // report.
  if (CControlUI* value = FindSubControl(L"device_power_value")) value->SetText(L"");
  ApplyVisibility();
}

void CMpDevicePowerUI::ApplyVisibility() {
  if (CControlUI* layout = FindSubControl(L"device_power_Layout"))
    layout->SetVisible(present_ && reported_);
}

void CMpDevicePowerUI::ShowBattery(const std::uint8_t* block, std::size_t length) {
  std::array<std::uint8_t, 64> b{};
  // A null block reads as all zero; a length of 4 leaves b[5] at 0, and bytes past 64 are ignored.
  if (block) std::memcpy(b.data(), block, std::min<std::size_t>(length, b.size()));
  // Levels above 100 are capped: a byte of 200 shows as 100 %.
  const int level = std::min<int>(b[0], 100);
  const bool wireless = b[3] != 0;
  // The bound is inclusive: 20 % is drawn as low, 21 % is not.
  const bool low = level <= kLowLevel;

  auto* progress = dynamic_cast<CProgressUI*>(FindSubControl(L"device_Power_progress"));
  if (progress) {
    // The bar gets the complement of the level: 80 % sets it to 20, and 0 % sets it to 100.
    progress->SetValue(100 - level);
    progress->SetBkColor(low ? kLowLevelColour : kLevelColour);
  }
  if (auto* value = dynamic_cast<CLabelUI*>(FindSubControl(L"device_power_value"))) {
    value->SetText(std::to_wstring(level) + L"%");
    value->SetTextColor(low ? kLowLevelColour : kValueColour);
  }
  if (kind_ == 1 || kind_ == 2) {
    if (CControlUI* logo = FindSubControl(L"device_wuxian_logo")) logo->SetVisible(wireless);
  }
  CControlUI* status = FindSubControl(L"device_power_status");
  auto show = [&](bool progressShown, const wchar_t* image) {
    if (progress) progress->SetVisible(progressShown);
    if (status) status->SetBkImage(image);
  };
  // A charge state other than 0, 1 or 2 leaves the bar's visibility and the status image as the
  // last block set them.
  switch (b[1]) {
    case 0:
      show(true, L"file='power/powered.png'");
      break;
    case 1:
      if (wireless) {
        show(false, L"file='power/wuxian_powering.png'");
      } else {
        show(true, L"file='power/powering.png'");
      }
      break;
    case 2:
      show(true, L"file='power/power.png'");
      break;
    default:
      break;
  }
  if (kind_ == 3) {
    static const wchar_t* const kPhones[] = {L"Phone_type_no_device", L"Phone_type_iphone",
                                             L"Phone_type_samsung", L"Phone_type_other"};
    // An index above 3 falls back to entry 0; the same id is both the control's text and its image
    // name.
    const std::wstring id = kPhones[b[5] <= 3 ? b[5] : 0];
    if (CControlUI* phone = FindSubControl(L"device_phone_type")) {
      phone->SetText(id);
      phone->SetBkImage(L"file='power/" + id + L".png'");
    }
  }
  // The report counts only after every sub-control has been filled.
  reported_ = true;
  ApplyVisibility();
}

bool CMpDevicePowerUI::Activate() {
  // The notification is raised only when the base class accepts the activation.
  if (!CControlUI::Activate()) return false;
  RaiseNotify(L"selectchanged");
  return true;
}
