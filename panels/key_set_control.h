#pragma once
// CKeySetControlUI: the key assignment panel of keyboard and mouse pages. Its
// children come from "XML\CustomControlXML\KeySetControl.xml": the function
// combo (each item carries its category as user data), one page per category
// in "function_switch_tablayout", the modifier options, the key text edit and
// the panel's buttons. The page binds it to the key the user clicked; the
// panel turns the controls into an assignment code for the layer being
// edited and hands the key's three codes (Fn, Normal, Default) back. It
// handles no notification itself: the main window calls its operations.

#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "panels/key_set_lists.h"
#include "panels/toolkit/container.h"
#include "profiles/profile_records.h"

class CComboUI;
class CEditUI;
class CButtonUI;
class COptionUI;

class CKeySetControlUI : public CHorizontalLayoutUI {
 public:
  static constexpr const wchar_t* kLayout = L"XML\\CustomControlXML\\KeySetControl.xml";
  // Macro list items are this high.
  static constexpr int kItemHeight = 30;
  // The run-mode item that repeats a macro a given number of times.
  static constexpr int kRepeatRunMode = 4;
  static constexpr int kModifierOptions = 5;
  static constexpr const wchar_t* kModifierPrefix = L"key_ComBox_check_";

  explicit CKeySetControlUI(QWidget* parent = nullptr);
  std::wstring GetClass() const override { return L"KeySetControl"; }

  // Looks up the panel's controls; false when the layout lacks one of them.
  bool Bind();
  // 1 keyboard (the DPI and gun-key categories are not offered, the Fn layer
  // option shows), 2 mouse.
  void SetDeviceKind(int kind);
  int DeviceKind() const { return kind_; }
  void SetMainWindow(QWidget* window) { mainWindow_ = window; }
  QWidget* MainWindow() const { return mainWindow_; }

  // The macro list: the library's names in library order, nothing selected.
  void FillMacros(const std::vector<std::wstring>& names);
  void AddMacro(const std::wstring& name);
  // Index -1 (or beyond the list) and an empty name are ignored.
  void RemoveMacro(int index);
  void RenameMacro(int index, const std::wstring& name);
  int MacroCount() const;
  std::vector<std::wstring> MacroNames() const;

  // Keyboards: the key's three codes; shows the Fn code on the Fn layer,
  // else the Normal code. Mice: the button's two codes; shows Normal.
  void LoadKey(const AssignmentCode& fn, const AssignmentCode& normal, const AssignmentCode& def,
               bool onFnLayer);
  void LoadButton(const AssignmentCode& normal, const AssignmentCode& def);
  // Builds the code of the controls into the edited layer (Fn on a keyboard's
  // Fn layer, else Normal) and returns Fn, Normal and Default.
  KeyAssignmentRecord Build(bool onFnLayer);
  // Sets the controls from a code.
  void Show(const AssignmentCode& code);
  void ShowDefault() { Show(default_); }
  void ShowNormal() { Show(normal_); }
  // The stored code of the layer being edited (Fn on a keyboard's Fn layer).
  void ShowEditedLayer() { Show(EditedValue()); }
  const AssignmentCode& FnValue() const { return fn_; }
  const AssignmentCode& NormalValue() const { return normal_; }
  const AssignmentCode& DefaultValue() const { return default_; }
  bool EditingFnLayer() const { return kind_ == 1 && editingFn_; }

  // Selects modifier option n (0 none, 1 Ctrl, 2 Shift, 3 Alt, 4 Win) and
  // deselects the others; -1 selects none. No notification.
  void SetModifier(int n);
  // The first selected modifier option, -1 when none.
  int GetModifier() const;
  // Shows a language id's display text in the key text edit (empty: no text).
  void SetKeyText(const std::wstring& languageId);
  std::wstring KeyText() const;
  void SetPendingButtons(bool enabled);
  // The repeat count of the macro page ("keyset_macro_cycle_layout").
  void SetRepeatVisible(bool visible);

  int CategoryOfItem(int index) const;
  // The first item carrying the category, -1 when none.
  int ItemOfCategory(int category) const;
  // The category of the function combo's selected item (-1 when none).
  int SelectedCategory() const;
  void ShowPage(int category);
  // A page the user turns to starts from the first direction or run mode
  // where its list has none selected (Build reads none as the first anyway).
  void PrepareChoices(int category);

  // A key stroke captured while the key text edit has the focus: set-1 scan
  // code and flags (bit 0: extended). A modifier becomes the modifier option
  // alone, another key the key with the selected modifier. True when the
  // stroke was taken (the caller saves then); false for a stroke the key
  // table does not know, which changes nothing.
  bool CaptureKey(uint32_t scanCode, uint32_t flags);

  // A language id as display text, through the page's hidden label
  // "text_test" (the language table when the page has none).
  std::wstring DisplayText(const std::wstring& languageId) const;

  CControlUI* EditorLayout() const { return layout_; }
  CComboUI* FunctionCombo() const { return functionCombo_; }

 protected:
  void DoInit() override;

 private:
  // Builds the children from the layout file once the panel has a manager.
  void BuildChildren();
  AssignmentCode& EditedValue() { return EditingFnLayer() ? fn_ : normal_; }
  CControlUI* Child(const std::wstring& name) const { return FindSubControl(name); }
  CComboUI* Combo(const wchar_t* name) const;
  CEditUI* Edit(const wchar_t* name) const;
  COptionUI* ModifierOption(int n) const;
  int ReadNumber(const wchar_t* editName) const;
  void WriteNumber(const wchar_t* editName, int value);
  void SelectQuietly(CComboUI* combo, int index);
  // The category a code shows under; fills the category's controls.
  int ShowControls(const AssignmentCode& code);
  void ShowKeyboardKey(const AssignmentCode& code);
  int ModifierBits() const;

  bool built_ = false;
  int kind_ = 2;
  bool editingFn_ = false;
  AssignmentCode fn_;
  AssignmentCode normal_;
  AssignmentCode default_;
  QPointer<QWidget> mainWindow_;

  CControlUI* layout_ = nullptr;
  CComboUI* functionCombo_ = nullptr;
  CButtonUI* defaultButton_ = nullptr;
  CButtonUI* saveButton_ = nullptr;
  CButtonUI* cancelButton_ = nullptr;
  CButtonUI* writeButton_ = nullptr;
  CTabLayoutUI* pages_ = nullptr;
  CComboUI* macroCombo_ = nullptr;
};
