#pragma once
// Linux input key codes (linux/input-event-codes.h) as the keystroke records
// of captured input carry them: the set-1 scan code, whether the key sends an
// E0 prefix (the extended flag) and the virtual-key code. One table of plain
// data; the key table of devices/key_code_table recognises a keystroke by its
// scan code and extended flag, so every key it has a scan code for has a row
// here that yields the same pair.

#include <cstdint>

struct LinuxKeyRow {
  uint16_t linuxCode;
  uint16_t scanCode;
  bool extended;
  uint16_t virtualKey;
};

// The row of a Linux key code; null for keys the table does not know.
const LinuxKeyRow* FindLinuxKey(int linuxCode);

// Every row, for the round-trip checks of the tests.
const LinuxKeyRow* LinuxKeyRows(int* count);

// The three lock keys that still reach the system while input is captured.
bool IsLinuxLockKey(int linuxCode);
