/*
 * Holds the fixed rows of the panel's five list combos as static tables, and maps a category to
 * its table and to its list control's name. Table order must equal combo item order: Build stores
 * rows[i].code for selected item i, and ShowControls selects the index that FindListRow returns.
 * The accessors return spans over the static arrays, which last as long as the program does.
 */
#include "panels/key_set_lists.h"

namespace {

// The order follows the combo, not the bit values; middle (0x04) comes before right (0x02).
const KeySetListRow kMouseButtons[] = {
    {L"mouse_key_left", {0x10, 0x01, 0x00}},  {L"mouse_key_middle", {0x10, 0x04, 0x00}},
    {L"mouse_key_right", {0x10, 0x02, 0x00}}, {L"mouse_key_forward", {0x10, 0x10, 0x00}},
    {L"mouse_key_back", {0x10, 0x08, 0x00}},
};

const KeySetListRow kDpi[] = {
    {L"mouse_key_DPI_add", {0x13, 0x01, 0x00}},
    {L"mouse_key_DPI_sub", {0x13, 0x02, 0x00}},
    {L"mouse_key_DPI_loop", {0x13, 0x03, 0x00}},
};

// Ctrl (modifier bit 0x10) with the HID usage of the letter or key.
const KeySetListRow kShortcuts[] = {
    {L"custem_open", {0x20, 0x10, 0x12}},        // O
    {L"custem_new", {0x20, 0x10, 0x11}},         // N
    {L"custem_undo", {0x20, 0x10, 0x1D}},        // Z
    {L"custem_save", {0x20, 0x10, 0x16}},        // S
    {L"custem_copy", {0x20, 0x10, 0x06}},        // C
    {L"custem_cut", {0x20, 0x10, 0x1B}},         // X
    {L"custem_paste", {0x20, 0x10, 0x19}},       // V
    {L"custem_find", {0x20, 0x10, 0x09}},        // F
    {L"custem_select_all", {0x20, 0x10, 0x04}},  // A
    {L"custem_narrow", {0x20, 0x10, 0x2D}},      // minus
    {L"custem_magnify", {0x20, 0x10, 0x2E}},     // equals
};

// Consumer-page usage: low byte in p1, high byte in p2.
const KeySetListRow kMedia[] = {
    {L"media_text", {0x30, 0x83, 0x01}},    {L"media_play", {0x30, 0xCD, 0x00}},
    {L"media_stop", {0x30, 0xB7, 0x00}},    {L"media_prev", {0x30, 0xB6, 0x00}},
    {L"media_next", {0x30, 0xB5, 0x00}},    {L"media_vol_sub", {0x30, 0xEA, 0x00}},
    {L"media_vol_add", {0x30, 0xE9, 0x00}}, {L"media_mute", {0x30, 0xE2, 0x00}},
    {L"web_text", {0x30, 0x23, 0x02}},      {L"web_refresh", {0x30, 0x27, 0x02}},
    {L"wed_stop", {0x30, 0x26, 0x02}},      {L"wed_back", {0x30, 0x24, 0x02}},
    {L"wed_forward", {0x30, 0x25, 0x02}},   {L"wed_favorite", {0x30, 0x2A, 0x02}},
    {L"web_search", {0x30, 0x21, 0x02}},    {L"media_mypc", {0x30, 0x94, 0x01}},
    {L"media_calc", {0x30, 0x92, 0x01}},    {L"media_mail", {0x30, 0x8A, 0x01}},
};

const KeySetListRow kSystem[] = {
    {L"system_power", {0x40, 0x01, 0x00}},
    {L"system_sleep", {0x40, 0x02, 0x00}},
    {L"system_wake_up", {0x40, 0x04, 0x00}},
};

}  // namespace

std::span<const KeySetListRow> MouseButtonRows() { return kMouseButtons; }
std::span<const KeySetListRow> DpiRows() { return kDpi; }
std::span<const KeySetListRow> ShortcutRows() { return kShortcuts; }
std::span<const KeySetListRow> MediaRows() { return kMedia; }
std::span<const KeySetListRow> SystemRows() { return kSystem; }

// Only categories 1, 4, 7, 8 and 11 have rows. Every other category gives an empty span, on which
// FindListRow returns -1.
std::span<const KeySetListRow> RowsOfCategory(int category) {
  switch (category) {
    case kCategoryMouseButton:
      return kMouseButtons;
    case kCategoryDpi:
      return kDpi;
    case kCategoryMedia:
      return kMedia;
    case kCategorySystem:
      return kSystem;
    case kCategoryShortcut:
      return kShortcuts;
    default:
      return {};
  }
}

// These names must match the combos in the layout file. Build and ShowControls ask only for the
// five fixed-list categories.
const wchar_t* ListNameOfCategory(int category) {
  switch (category) {
    case kCategoryMouseButton:
      return L"keyset_mousekey_combo";
    case kCategoryDpi:
      return L"keyset_mousedpi_combo";
    case kCategoryMedia:
      return L"keyset_media_combo";
    case kCategorySystem:
      return L"keyset_system_combo";
    case kCategoryShortcut:
      return L"keyset_combokey_combo";
    default:
      return nullptr;
  }
}

// The type is not compared, so the caller must pass the table that belongs to the code's type;
// ShowControls picks it from the type first. For example, {0x30, 0xE2, 0x00} matches row 7 of the
// media table.
int FindListRow(std::span<const KeySetListRow> rows, const AssignmentCode& code) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].code.p1 == code.p1 && rows[i].code.p2 == code.p2) return static_cast<int>(i);
  return -1;
}
