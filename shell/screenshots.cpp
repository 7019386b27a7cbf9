#include "shell/screenshots.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string_view>

#include "devices/keyboard/keyboard_device_core.h"
#include "devices/mouse/mouse_device_core.h"
#include "panels/color_select_wnd.h"
#include "panels/controls/device_option.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/container.h"
#include "panels/toolkit/control.h"
#include "panels/toolkit/list.h"
#include "panels/toolkit/resource_manager.h"
#include "platform/debug_output.h"
#include "shell/about/about_wnd.h"
#include "shell/dpi_colour_picker.h"
#include "shell/main_wnd.h"
#include "shell/msg_wnd.h"
#include "shell/music/music_wnd.h"
#include "shell/quorvane_usb_device.h"
#include "shell/skins/skin_frame.h"

namespace {

void Save(QWidget* widget, const QString& path) {
  const bool ok = widget->grab().save(path, "PNG");
  DebugOutputF("screenshot %s: %s", path.toUtf8().constData(), ok ? "saved" : "FAILED");
}

// How long to wait for a device's tab, and how often to look. The device
// list has no signal to wait on from here; this runs only in screenshot mode.
constexpr int kKeyboardTabWaitMs = 8000;
constexpr int kMouseTabWaitMs = 2000;
constexpr int kTabCheckMs = 100;
// Time a page's preview gets to animate before the picture.
constexpr int kAnimationMs = 1000;
constexpr int kKeyboardKind = 1;
constexpr int kMouseKind = 2;
constexpr int kPadKind = 3;
constexpr int kHeadsetKind = 7;

// Whether a device page was shown (and so may go again for the last picture).
bool shownDevice = false;

// The visible tab of a device kind in the device list, or nullptr.
CDeviceOptionUI* VisibleTab(CMainWnd* window, int kind) {
  auto* list =
      dynamic_cast<CContainerUI*>(window->GetPaintManager().FindControl(L"device_select_layout"));
  if (list == nullptr) return nullptr;
  for (int i = 0; i < list->GetCount(); ++i) {
    auto* tab = dynamic_cast<CDeviceOptionUI*>(list->GetItemAt(i));
    if (tab != nullptr && tab->GetKind() == kind && tab->IsVisible()) return tab;
  }
  return nullptr;
}

void NotifyPageControl(CMainWnd* window, const wchar_t* type, const wchar_t* name);

// With a device of `kind` connected (the device simulator will do), its page
// with the lighting preview running: waits up to waitLimitMs for the
// device's tab, makes it the current tab with its lighting panel shown, lets
// the preview animate, takes the picture, then calls done. Without such a
// tab in time the picture is skipped.
void ShootDevicePage(CMainWnd* window, int kind, int waitLimitMs, const QString& path,
                     std::function<void()> done, int waitedMs = 0) {
  CDeviceOptionUI* tab = VisibleTab(window, kind);
  if (tab == nullptr) {
    if (waitedMs >= waitLimitMs) {
      DebugOutputF("screenshot %s: skipped, no tab of kind %d became visible",
                   path.toUtf8().constData(), kind);
      done();
      return;
    }
    QTimer::singleShot(kTabCheckMs, window, [window, kind, waitLimitMs, path, done, waitedMs] {
      ShootDevicePage(window, kind, waitLimitMs, path, done, waitedMs + kTabCheckMs);
    });
    return;
  }
  shownDevice = true;
  tab->Select(true, true);  // as a click on the tab: the device list shows its page
  NotifyPageControl(window, L"selectchanged", L"deng_Op_tab");
  QTimer::singleShot(kAnimationMs, window, [window, path, done] {
    Save(window, path);
    done();
  });
}

// Sends a notification of the current device page's control `name` to the
// main window, as a user's click or choice does.
void NotifyPageControl(CMainWnd* window, const wchar_t* type, const wchar_t* name) {
  CQuorvaneUSBDevice* page = window->CurrentDevice();
  CControlUI* control = page != nullptr ? page->FindSubControl(name) : nullptr;
  if (control == nullptr) {
    DebugOutputF("screenshot: the page has no control %ls", name);
    return;
  }
  if (auto* option = dynamic_cast<COptionUI*>(control)) option->Selected(true, false);
  TNotifyUI msg;
  msg.sType = type;
  msg.pSender = control;
  window->Notify(msg);
}

// A device page's panels, one picture each: the operation tab, what is
// clicked on the page after it, the file name without the language suffix
// and ".png". The keyboard's: the key assignment panel with a key chosen, the
// macro editor with its first macro and the system page; the mouse's: the key
// panel with a button chosen, the DPI stages and polling rate, the
// shooting-assist page and the cursor page. The lighting panels are on the
// pages' own pictures.
struct PanelShot {
  const wchar_t* tab;     // the profile bar's operation tab
  const wchar_t* choose;  // clicked or selected after the tab (null: nothing)
  const char* file;
};
constexpr PanelShot kKeyboardPanels[] = {
    {L"key_Op_tab", L"key_64", "keyboard_keys"},
    {L"macro_Op_tab", nullptr, "keyboard_macros"},
    {L"system_Op_tab", nullptr, "keyboard_system"},
};
constexpr PanelShot kMousePanels[] = {
    {L"key_Op_tab", L"key_3", "mouse_keys"},
    {L"system_Op_tab", L"mouse_device_seting_option_0", "mouse_dpi"},
    {L"system_Op_tab", L"mouse_device_seting_option_1", "mouse_shooting"},
    {L"cursor_Op_tab", nullptr, "mouse_cursor"},
};

template <size_t N>
void ShootPanels(CMainWnd* window, int kind, const PanelShot (&shots)[N], const QString& folder,
                 const QString& suffix, std::function<void()> done, size_t next = 0) {
  if (next >= N || VisibleTab(window, kind) == nullptr) {
    NotifyPageControl(window, L"selectchanged", L"deng_Op_tab");
    done();
    return;
  }
  const PanelShot& shot = shots[next];
  NotifyPageControl(window, L"selectchanged", shot.tab);
  if (shot.choose != nullptr) {
    const bool option = std::wstring_view(shot.choose).find(L"option") != std::wstring_view::npos;
    NotifyPageControl(window, option ? L"selectchanged" : L"click", shot.choose);
  }
  if (CQuorvaneUSBDevice* page = window->CurrentDevice()) {
    // The macro editor shows its first macro's steps.
    if (auto* names = dynamic_cast<CListUI*>(page->FindSubControl(L"macro_name_list"));
        names != nullptr && names->GetCount() > 0 && names->GetCurSel() < 0)
      names->SelectItem(0, false, true);
  }
  const QString path = folder + "/" + shot.file + suffix + ".png";
  QTimer::singleShot(400, window, [window, kind, &shots, folder, suffix, done, next, path] {
    Save(window, path);
    ShootPanels(window, kind, shots, folder, suffix, done, next + 1);
  });
}

// The window, dimmed unless told otherwise, with the dialog over it where it
// stands.
void SaveDialogOver(QWidget* window, QWidget* dialog, const QString& path, bool dim = true) {
  QPixmap shot = window->grab();
  QPainter painter(&shot);
  if (dim) painter.fillRect(shot.rect(), QColor(0, 0, 0, 110));
  const QPoint at = dialog->mapToGlobal(QPoint()) - window->mapToGlobal(QPoint());
  painter.drawPixmap(at, dialog->grab());
  painter.end();
  const bool ok = shot.save(path, "PNG");
  DebugOutputF("screenshot %s: %s", path.toUtf8().constData(), ok ? "saved" : "FAILED");
}

// The About window over the main window, then the skin picker open under the
// background button with the window showing one of its pictures (shown
// only: nothing is stored, and the window's own background comes back).
void ShootAboutAndSkins(CMainWnd* window, const QString& folder, const QString& suffix,
                        std::function<void()> done) {
  auto* about = new CAboutWnd();
  about->Create(window, L"  ", 0, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0, 800, 572);
  about->SetDPI(window->UiScale());
  about->ShowVersion(AboutVersionText());
  about->CenterWindow();
  about->show();
  QTimer::singleShot(400, window, [window, folder, suffix, done, about] {
    SaveDialogOver(window, about, folder + "/about_window" + suffix + ".png");
    about->Close(0);
    about->deleteLater();

    CControlUI* root = window->GetPaintManager().FindControl(L"root");
    CControlUI* skinButton = window->WindowButton(L"skinbtn");
    if (root == nullptr || skinButton == nullptr) {
      done();
      return;
    }
    const std::wstring ownImage = root->GetBkImage();
    const uint32_t ownColour = root->GetBkColor();
    window->Receive({false, 0, L"common/skins/aurora.png"});
    // The frame deletes itself once it has closed (also on losing the focus).
    QPointer<CSkinFrame> frame = new CSkinFrame(window, skinButton);
    QTimer::singleShot(
        400, window, [window, folder, suffix, done, root, frame, ownImage, ownColour] {
          if (frame != nullptr) {
            SaveDialogOver(window, frame, folder + "/skin_picker" + suffix + ".png", false);
            frame->Close(0);
          }
          root->SetBkColor(ownColour);
          root->SetBkImage(ownImage);
          done();
        });
  });
}

// The keyboard page in the software effect (30), whose colour the music
// drives, then the music window over it. The effect is chosen as the user
// does; the page is watched for kBeatWatchMs (longer than the demo loop's
// four seconds) and the picture kept is the one at the brightest preview,
// mid-beat. The music window shows the stored styles. Without a keyboard
// tab both pictures are skipped.
constexpr int kBeatWatchMs = 4500;
constexpr int kBeatCheckMs = 20;
constexpr int kPaintDelayMs = 60;

void ShootMusicWindow(CMainWnd* window, const QString& path, std::function<void()> done) {
  auto* wnd = new MusicWnd();
  wnd->SetStyles(window->Music().LoadAudioStyle());
  wnd->Create(window, L"  ", 0, UI_WNDSTYLE_EX_TOOLWINDOW);
  wnd->SetDPI(window->UiScale());
  wnd->CenterWindow();
  wnd->show();
  QTimer::singleShot(400, window, [window, path, done, wnd] {
    SaveDialogOver(window, wnd, path);
    wnd->Close(kMusicWndClosed);
    wnd->deleteLater();
    done();
  });
}

struct BeatWatch {
  int brightest = -1;
  QPixmap shot;
};

void WatchForBeat(CMainWnd* window, std::shared_ptr<BeatWatch> watch, const QString& path,
                  std::function<void()> done, int waitedMs = 0) {
  if (CQuorvaneUSBDevice* page = window->CurrentDevice()) {
    int sum = 0;
    for (const PreviewColour& c : page->Core().PreviewSnapshot()) sum += c.red + c.green + c.blue;
    if (sum > watch->brightest) {
      // The page paints the lighting's frames a little later: the picture
      // is taken then, unless a brighter moment came meanwhile.
      watch->brightest = sum;
      QTimer::singleShot(kPaintDelayMs, window, [window, watch, sum] {
        if (watch->brightest == sum) watch->shot = window->grab();
      });
    }
  }
  if (waitedMs < kBeatWatchMs + kPaintDelayMs) {
    QTimer::singleShot(kBeatCheckMs, window, [window, watch, path, done, waitedMs] {
      WatchForBeat(window, watch, path, done, waitedMs + kBeatCheckMs);
    });
    return;
  }
  const bool ok = !watch->shot.isNull() && watch->shot.save(path, "PNG");
  DebugOutputF("screenshot %s: %s (preview level %d)", path.toUtf8().constData(),
               ok ? "saved" : "FAILED", watch->brightest);
  done();
}

void ShootMusic(CMainWnd* window, const QString& folder, const QString& suffix,
                std::function<void()> done) {
  CDeviceOptionUI* tab = VisibleTab(window, kKeyboardKind);
  if (tab == nullptr) {
    done();
    return;
  }
  tab->Select(true, true);
  NotifyPageControl(window, L"selectchanged", L"deng_Op_tab");
  CQuorvaneUSBDevice* page = window->CurrentDevice();
  // Only a connected keyboard's effect is driven by the music.
  auto* modes = page != nullptr && page->Core().Channel().IsOpen()
                    ? dynamic_cast<CComboUI*>(page->FindSubControl(L"light_combo_modeSelect"))
                    : nullptr;
  if (modes == nullptr || !modes->SelectItem(CKeyboardDeviceCore::kSoftwareEffect, false, false)) {
    DebugOutput("screenshot: no connected keyboard page; no music pictures");
    done();
    return;
  }
  TNotifyUI msg;
  msg.sType = L"itemselect";
  msg.pSender = modes;
  window->Notify(msg);
  WatchForBeat(window, std::make_shared<BeatWatch>(), folder + "/keyboard_music" + suffix + ".png",
               [window, folder, suffix, done] {
                 ShootMusicWindow(window, folder + "/music_window" + suffix + ".png", done);
               });
}

// The colour picker as a click on a DPI stage's swatch of the mouse page
// opens it: the mouse's tab made current with its system page, the picker in
// front of the window with stage 1's colour. The picture is the window,
// dimmed, with the picker over it; then the picker closes. Without a mouse
// tab within kKeyboardTabWaitMs the picture is skipped.
constexpr int kPickerStage = 1;
constexpr uint32_t kPickerFallbackColour = 0xFF2F8CFF;  // a page that holds no mouse

void ShootColourPicker(CMainWnd* window, const QString& path, std::function<void()> done,
                       int waitedMs = 0) {
  CDeviceOptionUI* tab = VisibleTab(window, kMouseKind);
  if (tab == nullptr) {
    if (waitedMs >= kKeyboardTabWaitMs) {
      DebugOutputF("screenshot %s: skipped, no mouse tab became visible",
                   path.toUtf8().constData());
      done();
      return;
    }
    QTimer::singleShot(kTabCheckMs, window, [window, path, done, waitedMs] {
      ShootColourPicker(window, path, done, waitedMs + kTabCheckMs);
    });
    return;
  }
  tab->Select(true, true);
  NotifyPageControl(window, L"selectchanged", L"system_Op_tab");
  NotifyPageControl(window, L"selectchanged", L"mouse_device_seting_option_0");
  uint32_t colour = kPickerFallbackColour;
  if (CQuorvaneUSBDevice* page = window->CurrentDevice()) {
    if (auto* mouse = dynamic_cast<CMouseDeviceCore*>(&page->Core()))
      colour = ShownDpiStageColour(*page, *mouse, kPickerStage);
  }
  auto* picker = new CColorSelectWnd();
  picker->Create(window, L"PalletDialog", 0, UI_WNDSTYLE_EX_TOOLWINDOW);
  picker->SetDPI(window->UiScale());
  picker->SetCurrentColour(colour);
  picker->ShowSevenColour(false);
  picker->CenterWindow();
  picker->show();
  QTimer::singleShot(400, window, [window, path, done, picker] {
    SaveDialogOver(window, picker, path);
    picker->Close(kColourPickerClosed);
    picker->deleteLater();
    NotifyPageControl(window, L"selectchanged", L"deng_Op_tab");
    done();
  });
}

// The main window once every device has gone (bench/screenshots.sh pulls
// them after the colour picker's picture): no device page and no battery
// box. Waits up to kKeyboardTabWaitMs for the last tab to go; taken only
// when a device was shown before.
void ShootDevicesGone(CMainWnd* window, const QString& path, std::function<void()> done,
                      int waitedMs = 0) {
  bool anyTab = false;
  for (int kind : {kKeyboardKind, kMouseKind, kPadKind, kHeadsetKind})
    anyTab = anyTab || VisibleTab(window, kind) != nullptr;
  if (anyTab) {
    if (waitedMs >= kKeyboardTabWaitMs) {
      DebugOutputF("screenshot %s: skipped, the devices stayed", path.toUtf8().constData());
      done();
      return;
    }
    QTimer::singleShot(kTabCheckMs, window, [window, path, done, waitedMs] {
      ShootDevicesGone(window, path, done, waitedMs + kTabCheckMs);
    });
    return;
  }
  QTimer::singleShot(400, window, [window, path, done] {
    Save(window, path);
    done();
  });
}

// The pad's and the headset's pages with their lighting running, when
// bench/screenshots.sh plugged them beside the keyboard and the mouse; then
// the window once every device has gone, and the end.
void ShootPadAndHeadset(CMainWnd* window, const QString& folder, const QString& suffix) {
  ShootDevicePage(window, kPadKind, kMouseTabWaitMs, folder + "/pad_page" + suffix + ".png",
                  [window, folder, suffix] {
                    ShootDevicePage(
                        window, kHeadsetKind, kMouseTabWaitMs,
                        folder + "/headset_lighting" + suffix + ".png", [window, folder, suffix] {
                          if (!shownDevice) {
                            window->Close(0);
                            return;
                          }
                          ShootDevicesGone(window, folder + "/main_devices_gone" + suffix + ".png",
                                           [window] { window->Close(0); });
                        });
                  });
}

}  // namespace

void TakeScreenshots(CMainWnd* window, const QString& folder) {
  QDir().mkpath(folder);
  // The pictures show the language the window started in; their names end in
  // its language ("_en", "_zh").
  const QString language =
      QString::fromStdWString(CResourceManager::GetInstance().GetLanguage()).section('_', 0, 0);
  const QString suffix = language.isEmpty() ? QString() : "_" + language;
  // The window shows itself 100 ms after it is built; give it time to paint.
  QTimer::singleShot(800, window, [window, folder, suffix] {
    Save(window, folder + "/main_no_device" + suffix + ".png");

    auto* box = new CMsgWnd();
    box->Create(window, L"msgwnd", 0, UI_WNDSTYLE_EX_TOOLWINDOW);
    box->SetContent(L"", L"message_text_22", true, kMsgConfirmCancel);
    box->CenterWindow();
    box->show();
    QTimer::singleShot(400, window, [window, folder, suffix, box] {
      Save(box, folder + "/message_box" + suffix + ".png");
      box->Close(0);

      window->ShowTrayMenu();
      QTimer::singleShot(400, window, [window, folder, suffix] {
        if (CMenuWnd* menu = window->TrayMenu(); menu != nullptr && menu->Menu() != nullptr) {
          Save(menu->Menu(), folder + "/tray_menu" + suffix + ".png");
          menu->Menu()->hide();
        }
        ShootAboutAndSkins(window, folder, suffix, [window, folder, suffix] {
          ShootDevicePage(
              window, kKeyboardKind, kKeyboardTabWaitMs,
              folder + "/keyboard_page" + suffix + ".png", [window, folder, suffix] {
                ShootPanels(
                    window, kKeyboardKind, kKeyboardPanels, folder, suffix,
                    [window, folder, suffix] {
                      ShootMusic(window, folder, suffix, [window, folder, suffix] {
                        ShootDevicePage(
                            window, kMouseKind, kMouseTabWaitMs,
                            folder + "/mouse_page" + suffix + ".png", [window, folder, suffix] {
                              ShootPanels(window, kMouseKind, kMousePanels, folder, suffix,
                                          [window, folder, suffix] {
                                            ShootColourPicker(
                                                window, folder + "/colour_picker" + suffix + ".png",
                                                [window, folder, suffix] {
                                                  ShootPadAndHeadset(window, folder, suffix);
                                                });
                                          });
                            });
                      });
                    });
              });
        });
      });
    });
  });
}
