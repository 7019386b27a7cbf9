/*
 * Builds one table of control classes and uses it in two ways: RegisterControlClasses hands each
 * creator to the control factory, and CreateMainSkinControl maps a skin element to a new control.
 * An element with no table row may instead name a layout file, which CDialogBuilder builds into a
 * sub-tree. SetupSkinResources sets the skin folder and loads res.xml before registering, so the
 * resources are in place before any control is made.
 */
#include "shell/control_classes.h"

#include <iterator>

#include "panels/controls/own_controls.h"
#include "panels/device_profile.h"
#include "panels/key_set_control.h"
#include "panels/light_control.h"
#include "panels/macro_control.h"
#include "panels/magic_control.h"
#include "panels/shoot_control.h"
#include "panels/toolkit/dialog_builder.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "panels/toolkit/ui_types.h"
#include "panels/voice6533_control.h"
#include "platform/data_paths.h"
#include "profiles/json_file.h"
#include "shell/headset/quorvane_hs6533_device.h"
#include "shell/keyboard/quorvane_keyboard_device.h"
#include "shell/mouse/quorvane_mouse_device.h"
#include "shell/pad/quorvane_mouse_pad_device.h"
#include "shell/quorvane_usb_device.h"

namespace {

// A skin element that stands for a whole layout file rather than one control class.
struct SubTreeElement {
  const wchar_t* element;
  const wchar_t* layout;
};
// Element names are compared without case; the layout paths are relative to the skin folder.
constexpr SubTreeElement kSubTrees[] = {
    {L"DeviceProfileUI", L"XML\\CustomControlXML\\DeviceProfile.xml"},
    {L"LightSetControlUI", L"XML\\CustomControlXML\\LightControl.xml"},
    {L"Voice6533SetControlUI", L"XML\\CustomControlXML\\Voice6533Control.xml"},
    {L"MagicSetControlUI", L"XML\\CustomControlXML\\MagicControl.xml"},
    {L"KeySetControlUI", L"XML\\CustomControlXML\\KeySetControl.xml"},
    {L"MacroSetControlUI", L"XML\\CustomControlXML\\MacroControl.xml"},
    {L"ShootKeySetControlUI", L"XML\\CustomControlXML\\ShootControl.xml"},
    {L"VirtualSetControlUI", L"XML\\CustomControlXML\\VirtualSet.xml"},
};

}  // namespace

const std::vector<ControlClassEntry>& ControlClassTable() {
  // The panels and the device classes arrive with their parts; until then a
  // row has no creator and the skin's element is skipped.
  static const std::vector<ControlClassEntry> table = [] {
    std::vector<ControlClassEntry> t = OwnControlClasses();
    const ControlClassEntry later[] = {
        {L"CLightControlUI", L"LightControl", [] { return new CLightControlUI(); }},
        {L"CMacroControlUI", L"MacroControl", [] { return new CMacroControlUI(); }},
        {L"CKeySetControlUI", L"KeySetControl", [] { return new CKeySetControlUI(); }},
        {L"CDeviceProfileUI", L"DeviceProfile", [] { return new CDeviceProfileUI(); }},
        {L"CShootControlUI", L"ShootControl", [] { return new CShootControlUI(); }},
        {L"CMagicControlUI", L"MagicControl", [] { return new CMagicControlUI(); }},
        {L"CVoice6533ControlUI", L"Voice6533Control", [] { return new CVoice6533ControlUI(); }},
        {L"CQuorvaneUSBDevice", nullptr, {}},
        {L"CQuorvaneKeyboardDevice", L"QuorvaneKeyboardDevice",
         [] { return new CQuorvaneKeyboardDevice(); }},
        {L"CQuorvaneMouseDevice", L"QuorvaneMouseDevice",
         [] { return new CQuorvaneMouseDevice(); }},
        {L"CQuorvaneMousePadDevice", L"QuorvaneMousePadDevice",
         [] { return new CQuorvaneMousePadDevice(); }},
        {L"CQuorvaneHS6533Device", L"QuorvaneHS6533Device",
         [] { return new CQuorvaneHS6533Device(); }},
    };
    // The later rows are appended after OwnControlClasses, keeping the order described above.
    t.insert(t.end(), std::begin(later), std::end(later));
    return t;
  }();
  return table;
}

void RegisterControlClasses() {
  CControlFactory* factory = CControlFactory::GetInstance();
  for (const ControlClassEntry& e : ControlClassTable()) {
    // Rows without a creator, such as CQuorvaneUSBDevice's, are not registered.
    if (e.create) factory->RegistControl(e.className, e.create);
  }
}

void SetupSkinResources() {
  // The trailing slash is part of the path; the resource files are named relative to it.
  const std::wstring skin = WideFromUtf8(ProgramDataFolder() + "/skin/");
  CPaintManagerUI::SetResourcePath(skin);
  CResourceManager::GetInstance().LoadResource(L"res.xml");
  RegisterControlClasses();
}

// Case-insensitive; an empty result means the element names no layout.
std::wstring MainSkinSubTree(const std::wstring& element) {
  for (const SubTreeElement& s : kSubTrees) {
    if (EqualsNoCase(element, s.element)) return s.layout;
  }
  return {};
}

// Table rows are searched before sub-trees, so an element matching a row without a creator gives
// null rather than a layout. For example, "lightcontrol" matches the row "LightControl" and
// creates a CLightControlUI. "LightSetControlUI" has no row, so it builds LightControl.xml with
// the given manager. Rows with a null element are never matched.
CControlUI* CreateMainSkinControl(const std::wstring& element, CPaintManagerUI* manager) {
  for (const ControlClassEntry& e : ControlClassTable()) {
    if (e.element == nullptr || !EqualsNoCase(element, e.element)) continue;
    return e.create ? e.create() : nullptr;
  }
  const std::wstring layout = MainSkinSubTree(element);
  if (layout.empty()) return nullptr;
  CDialogBuilder builder;
  return builder.Create(layout, L"", nullptr, manager, nullptr);
}
