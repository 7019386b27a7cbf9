#pragma once
// CMpDevicePowerUI: the battery indicator of a device, filled from the
// device's 64-byte power block: byte 0 level in percent, byte 1 charge state,
// byte 3 wireless flag, byte 5 (mouse pad) the phone on the charging pad.
// Sub-controls: "device_power_Layout", "device_Power_progress",
// "device_power_value", "device_power_status", "device_wuxian_logo",
// "device_phone_type".
// Nothing shows until the device has reported (a box without a report would
// claim a level nobody read); a level at or below 20 % is drawn in the
// warning colour.

#include <cstddef>
#include <cstdint>

#include "panels/toolkit/container.h"

class CMpDevicePowerUI : public CHorizontalLayoutUI {
 public:
  explicit CMpDevicePowerUI(QWidget* parent = nullptr);
  std::wstring GetClass() const override { return L"MpDevicePower"; }

  void SetKind(int kind, int role);
  int GetKind() const { return kind_; }
  int GetRole() const { return role_; }
  // Whether the device has a battery to show at all.
  void ShowLayout(bool on);
  // Shows a power block; blocks shorter than 64 bytes read as zero-padded.
  void ShowBattery(const std::uint8_t* block, std::size_t length);
  // Back to showing nothing until the next report (the device went away).
  void ShowNoReport();
  bool HasReport() const { return reported_; }

  static constexpr int kLowLevel = 20;
  static constexpr std::uint32_t kLevelColour = 0xFF38D27A;
  static constexpr std::uint32_t kLowLevelColour = 0xFFF0593E;
  static constexpr std::uint32_t kValueColour = 0xFFDDE2EA;
  bool Activate() override;  // "selectchanged"

 protected:
  void ApplyVisibility();

  int kind_ = 0;
  int role_ = 0;
  bool present_ = true;
  bool reported_ = false;
};
