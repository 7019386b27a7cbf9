// The program's entry point: private fonts, single instance on the session
// bus, the main window, and an orderly end on every path (the window closed,
// a quit signal, the session ended).

#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QTimer>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "panels/toolkit/resource_manager.h"
#include "platform/debug_output.h"
#include "platform/qt/program_bus.h"
#include "platform/qt/quit_signals.h"
#include "platform/qt/sleep_watcher.h"
#include "shell/command_line.h"
#include "shell/control_classes.h"
#include "shell/font_resource_holder.h"
#include "shell/main_wnd.h"
#include "shell/msg_wnd.h"
#include "shell/screenshots.h"

namespace {
constexpr UINT kMinimiseBox = 0x00020000;
}  // namespace

namespace {

std::vector<std::string> ArgumentsOf(int argc, char* argv[]) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

// Answers --help and --version; true when the program is to go on with
// `line`. An error is told only once Qt has taken its own options out.
bool Answered(const CommandLine& line, int* exitCode) {
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::fputs(UsageText().c_str(), stdout);
      *exitCode = 0;
      return true;
    case CommandLine::Action::kVersion:
      std::fputs(VersionText().c_str(), stdout);
      *exitCode = 0;
      return true;
    case CommandLine::Action::kError:
      std::fprintf(stderr, "ruvemo: %s\nTry 'ruvemo --help' for the options.\n",
                   line.error.c_str());
      *exitCode = 2;
      return true;
    case CommandLine::Action::kRun:
      break;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  // --help and --version need no display: answered before Qt starts.
  if (const CommandLine early = ParseCommandLine(ArgumentsOf(argc, argv));
      early.action == CommandLine::Action::kHelp || early.action == CommandLine::Action::kVersion) {
    int code = 0;
    Answered(early, &code);
    return code;
  }
  QApplication app(argc, argv);
  // QApplication has taken its own options out of argv; the rest are ours.
  const CommandLine options = ParseCommandLine(ArgumentsOf(argc, argv));
  if (int code = 0; Answered(options, &code)) return code;
  QApplication::setApplicationName("Ruvemo");
  // The installed menu entry's name: Wayland desktops match the window to it
  // (its icon, its place in the dock).
  QGuiApplication::setDesktopFileName("org.ruvemo.Ruvemo");
  QApplication::setQuitOnLastWindowClosed(false);  // the tray icon keeps the program

  std::array<CFontResourceHolder, std::size(kPrivateFonts)> fonts;
  for (size_t i = 0; i < fonts.size(); ++i) fonts[i].LoadPrivateFont(kPrivateFonts[i]);
  auto releaseFonts = [&fonts] {
    for (size_t i = fonts.size(); i-- > 0;) fonts[i].Release();
  };

  CProgramBus bus(QDBusConnection::sessionBus());
  if (bus.ClaimInstance() == CProgramBus::Claim::kOtherRuns) {
    // Another instance runs: ask it to come forward and end.
    CProgramBus::ActivateRunningInstance(QDBusConnection::sessionBus(), 800);
    releaseFonts();
    return 0;
  }

  SetupSkinResources();
  auto window = std::make_unique<CMainWnd>();
  window->AttachProgramBus(&bus);
  // The music lighting from a sound file: the companion plays it in a loop.
  if (!options.musicFile.empty()) {
    CAudioHelper& helper = window->Music().Helper();
    helper.SetProgram(helper.Program(), {"--file", options.musicFile, "--loop"});
  }
  CSleepWatcher sleep(QDBusConnection::systemBus(),
                      [&window](bool suspending) { window->OnPrepareForSleep(suspending); });
  sleep.WatchSessionLock([&window](bool locked) { window->InputCapture().OnSessionLock(locked); });

  // A quit signal or the end of the session ends the program whatever window
  // is open: the event loops end at once (also the modal run of a message
  // box), without asking the windows, and the shutdown below runs. A quit
  // that comes before the loop runs keeps it from starting.
  bool quitRequested = false;
  auto quit = [&quitRequested] {
    quitRequested = true;
    QCoreApplication::exit(0);
  };
  CQuitSignals quitSignals;
  QObject::connect(&quitSignals, &CQuitSignals::QuitRequested, &app, quit);
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, quit);

  // Built hidden from the skin; it shows itself once the first device scan
  // is done. Closing it posts the quit that ends the loop.
  window->Create(nullptr, L"Brivo75", UI_WNDSTYLE_DIALOG | kMinimiseBox, 0, 0, 0, 800, 572);
  QApplication::setWindowIcon(QIcon(QString::fromStdWString(
      CResourceManager::GetInstance().ResolvePath(L"common/icons/logo.svg"))));
  window->setWindowIcon(QApplication::windowIcon());
  window->CenterWindow();

  // For the documentation: pictures of the windows, then quit.
  if (!options.screenshotFolder.empty())
    TakeScreenshots(window.get(), QString::fromStdString(options.screenshotFolder));
  // Hidden option for the tests: the program starts with a message box of
  // that text open, as with a question waiting for the user.
  if (!options.showMessage.empty()) {
    const std::wstring textId = QString::fromStdString(options.showMessage).toStdWString();
    QTimer::singleShot(0, window.get(), [main = window.get(), textId] {
      DebugOutput("message box open");
      main->ShowMessage(textId, kMsgConfirmOnly);
    });
  }

  if (!quitRequested) CPaintManagerUI::MessageLoop();

  window->Shutdown();
  window->AttachProgramBus(nullptr);
  window.reset();
  bus.Release();
  releaseFonts();
  DebugOutput("ruvemo: ended");
  return 0;
}
