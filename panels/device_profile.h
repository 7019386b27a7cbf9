#pragma once
// CDeviceProfileUI: the profile bar of a device page. Its children come from
// "XML\CustomControlXML\DeviceProfile.xml": the combo of profile names, the
// name edit, the profile menu and the strip of operation tabs. The list of
// profiles itself is CProfileList; the bar carries out the operations on it
// and keeps the combo showing exactly what ProfileList.ini holds, also after
// a write failed (the list then stays as the file is and LastError() says
// why, for the main window to show). A bar never given its device folder
// (SetFolders) does nothing and says so in the debug output.

#include <optional>
#include <string>

#include "panels/toolkit/container.h"
#include "platform/front_app.h"
#include "profiles/profile_list.h"

class CComboUI;
class COptionUI;

class CDeviceProfileUI : public CHorizontalLayoutUI {
 public:
  static constexpr const wchar_t* kLayout = L"XML\\CustomControlXML\\DeviceProfile.xml";
  // Combo items are this high.
  static constexpr int kItemHeight = 30;
  // The operation tabs in the order SelectOperationTab numbers them (1 ... 8).
  static constexpr const wchar_t* kTabNames[8] = {
      L"deng_Op_tab",   L"key_Op_tab",        L"macro_Op_tab", L"system_Op_tab",
      L"cursor_Op_tab", L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab"};

  explicit CDeviceProfileUI(QWidget* parent = nullptr);
  std::wstring GetClass() const override { return L"DeviceProfile"; }

  // Device type code of the device object (decides which tabs show).
  void SetDeviceType(int type);
  int GetDeviceType() const { return deviceType_; }
  // The user device folder (ending in '/') and the default profile path.
  void SetFolders(const std::string& folder, const std::string& defaultProfilePath);

  // Opens the list (making "profile1" when there is none), fills the combo,
  // selects the stored selection and sets the tabs' visibility. False without
  // the combo or when a needed write failed.
  bool InitProfiles();
  // Selects entry index in the combo (notify: raise "itemselect") and stores
  // it as the list's selection. False for an index outside the list or a
  // failed write; the combo then goes back to the stored selection.
  bool SelectProfile(int index, bool notify);
  // Shows entry index in the combo without a notification and without
  // storing it: a switch to a linked profile. The hand choice stays.
  bool ShowProfile(int index);
  // The profile chosen by hand ("profileselect"), -1 before the list is read.
  int HandIndex() const { return list_.HandIndex(); }
  // The combo's selection, -1 for none.
  int GetSelectedIndex() const;
  std::string GetCurrentUUID() const { return list_.GetCurrentUUID(); }
  // <folder><UUID>.Json of the selected profile, empty without one.
  std::string GetCurrentProfilePath() const { return list_.CurrentProfilePath(); }

  // The operations of the bar's buttons. Each returns true when the files
  // changed, false when it was refused or a write failed (LastError() tells
  // the two apart: empty for a refusal). The combo follows the list file.
  // A profile added becomes the selected one, in the list file and in the
  // combo alike.
  bool AddProfile();
  // Whether DeleteProfile would delete (a selection, and another profile to
  // keep).
  bool CanDeleteProfile() const;
  bool DeleteProfile();
  bool CopyProfile();
  RenameResult RenameProfile(const std::wstring& name);
  bool ImportProfile(const std::string& path);
  bool ExportProfile(const std::string& path);
  bool ResetProfile();
  // Links of the entries to applications, in list order; linking and
  // unlinking entry index (CProfileList::LinkProfile).
  // The combo marks linked entries with a link icon (their names stay as
  // stored) and "device_link_btn" says in its tooltip what the selected
  // profile is linked to.
  const std::vector<ProfileLink>& Links() const { return list_.Links(); }
  bool LinkProfile(int index, const std::string& app);
  bool UnlinkProfile(int index);
  // How the program learns which application is in front, once the main
  // window has asked (the first link dialog); every bar's link button tells
  // it from then on.
  static void SetFrontAppMethod(FrontAppMethod method) { frontMethod_ = method; }
  static std::optional<FrontAppMethod> GetFrontAppMethod() { return frontMethod_; }
  // The link button's tooltip in the current language: what the selected
  // profile is linked to, or that it is not, and how the application in
  // front is known (when that is known yet).
  std::wstring LinkToolTip() const;
  const std::string& LastError() const { return list_.LastError(); }

  std::wstring GetNameEditText() const;
  void SetNameEditText(const std::wstring& text);
  void ShowProfileMenu(bool show);
  bool IsProfileMenuVisible() const;

  // Entries of the list file on disk and the profile file of entry i (0 and
  // empty without a device folder).
  int GetProfileCount();
  std::string GetProfilePathAt(int i);

  // Marks tab n (1 ... 8, see kTabNames) selected and the others not,
  // without notifications; nothing happens when a tab is missing.
  void SelectOperationTab(int n);

  CComboUI* Combo();
  const CProfileList& List() const { return list_; }

 protected:
  void DoInit() override;
  // Makes the link button's tooltip when it is about to show, so that it
  // follows the language and the link.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The link marks of the combo's items and the link button's tooltip.
  void ShowLinks();
  // Makes the combo's items and selection and the name edit show the list.
  void SyncCombo();
  void ApplyTabVisibility();
  // False, with a debug line naming the operation, without a device folder.
  bool HasFolder(const char* operation) const;
  CControlUI* Child(const std::wstring& name) const;

  int deviceType_ = 0;
  CProfileList list_;
  bool built_ = false;
  CComboUI* combo_ = nullptr;
  CControlUI* linkButton_ = nullptr;
  static inline std::optional<FrontAppMethod> frontMethod_;
};

// The language id of the text that says how the application in front is
// known ("applink_method_x11" ...).
const wchar_t* FrontAppMethodTextId(FrontAppMethod method);
