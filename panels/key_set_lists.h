#pragma once
// The fixed choices of the key assignment panel: for each list of the panel
// (mouse buttons, DPI, shortcuts, media keys, system keys) the assignment
// code of every row in the order of the list's items, and the language id
// that names the row. Row i is item i of the list's combo.

#include <cstddef>
#include <span>

#include "profiles/profile_records.h"

struct KeySetListRow {
  const wchar_t* languageId;
  AssignmentCode code;
};

// The function categories of the panel (the user data of the function combo's items).
enum KeySetCategory : int {
  kCategoryDefault = 0,
  kCategoryMouseButton = 1,
  kCategorySwing = 2,
  kCategoryWheel = 3,
  kCategoryDpi = 4,
  kCategoryFire = 5,
  kCategoryKeyboard = 6,
  kCategoryMedia = 7,
  kCategorySystem = 8,
  kCategoryMacro = 9,
  kCategoryGunKey = 10,
  kCategoryShortcut = 11,
  kCategoryCount = 12,
};

std::span<const KeySetListRow> MouseButtonRows();
std::span<const KeySetListRow> DpiRows();
std::span<const KeySetListRow> ShortcutRows();
std::span<const KeySetListRow> MediaRows();
std::span<const KeySetListRow> SystemRows();

// The rows of the list of a fixed-list category (1, 4, 7, 8, 11); empty for
// the other categories.
std::span<const KeySetListRow> RowsOfCategory(int category);
// The name of that category's list control, null for the other categories.
const wchar_t* ListNameOfCategory(int category);

// The first row of rows whose p1 and p2 equal the code's, -1 when none.
int FindListRow(std::span<const KeySetListRow> rows, const AssignmentCode& code);
