/*
 * Opens the link dialog for the profile bar's selected profile and carries out the result on that
 * same bar. Open gathers the profile's name, its link and the front-app method, then builds,
 * places and runs the dialog. QPointer guards check that the dialog and the bar both outlived the
 * modal run before LinkProfile or UnlinkProfile is called.
 */
#include "shell/applink/app_link_opener.h"

#include <QLocale>
#include <QPointer>

#include "panels/device_profile.h"

AppLinkSources DesktopAppLinkSources() {
  return {[] { return ListDesktopApps(QLocale().name().toStdString()); },
          [] { return ListRunningPrograms(); }};
}

AppLinkChange CAppLinkOpener::Open(QWidget* owner, int scale, CDeviceProfileUI& bar) {
  const int index = bar.GetSelectedIndex();
  const std::vector<std::wstring>& names = bar.List().Names();
  // open_ stops a second run from starting inside the first one's modal loop. An index outside the
  // name list means the bar has no usable selection.
  if (open_ || index < 0 || index >= static_cast<int>(names.size())) return AppLinkChange::kNone;

  AppLinkOptions options;
  options.profileName = names[index];
  const std::vector<ProfileLink>& links = bar.Links();
  // The link list may be shorter than the name list; an index past its end counts as unlinked.
  if (index < static_cast<int>(links.size()) && links[index].linked) {
    options.linked = true;
    options.linkedApp = links[index].app;
  }
  options.method = CDeviceProfileUI::GetFrontAppMethod().value_or(FrontAppMethod::kNone);

  auto* dialog =
      new CAppLinkWnd(std::move(options), sources_.apps ? sources_ : DesktopAppLinkSources());
  QPointer<CAppLinkWnd> alive(dialog);
  // A device that leaves during the run takes its page and the bar with it.
  QPointer<CDeviceProfileUI> barAlive(&bar);
  dialog->Create(owner, L"AppLinkWnd", 0, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0, CAppLinkWnd::kWidth,
                 CAppLinkWnd::kHeight);
  dialog->SetDPI(scale);
  dialog->CenterWindow();
  open_ = true;
  const int result = hook_ ? hook_(*dialog) : dialog->ShowModal();
  open_ = false;
  // The owner going away during the run takes the dialog with it.
  if (alive.isNull()) return AppLinkChange::kNone;
  // The choice is copied before deleteLater, which frees the dialog only once control is back in
  // the event loop.
  const std::string choice = dialog->Choice();
  dialog->deleteLater();
  if (barAlive.isNull()) return AppLinkChange::kNone;

  bool ok = true;
  // A Link result with an empty choice changes nothing, the same as a cancel.
  if (result == kAppLinkLink && !choice.empty()) {
    ok = bar.LinkProfile(index, choice);
  } else if (result == kAppLinkUnlink) {
    ok = bar.UnlinkProfile(index);
  } else {
    return AppLinkChange::kNone;
  }
  return ok ? AppLinkChange::kChanged : AppLinkChange::kFailed;
}
