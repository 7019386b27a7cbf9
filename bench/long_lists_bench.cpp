// How long the main window takes to show when the keyboard and the mouse each
// have a macro library of N macros and a profile list of N profiles: the
// window is built as the program builds it (its device pages fill the profile
// bars, the macro editors and the key panels' macro lists), with no device
// plugged, and the time from Create until the window is visible is printed
// (wall clock, and the CPU time of the process, which a busy machine does not
// stretch): for empty data folders, for N (default 20000) macros and profiles
// on the keyboard, and for N on the keyboard and N on the mouse.
// Usage: ruvemo-long-lists-bench [N] (run with QT_QPA_PLATFORM=offscreen)

#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <filesystem>
#include <string>

#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "shell/control_classes.h"
#include "shell/main_wnd.h"

namespace {

constexpr UINT kMinimiseBox = 0x00020000;

// One device folder with n macros and n profiles; only the selected
// profile's file exists (the window reads no other).
void FillDeviceFolder(const std::string& name, int n) {
  const std::string folder = UserDeviceFolder(name);
  Json::Value macros(Json::objectValue);
  Json::Value& info = macros["MacroInfo"] = Json::Value(Json::arrayValue);
  Json::Value profiles(Json::objectValue);
  Json::Value& list = profiles["profilelist"] = Json::Value(Json::arrayValue);
  for (int i = 0; i < n; ++i) {
    Json::Value macro(Json::objectValue);
    macro["MacroName"] = "macro_" + std::to_string(i + 1);
    macro["Guid"] = "bench_macro_" + std::to_string(i);
    info.append(macro);
    Json::Value entry(Json::objectValue);
    entry["profilename"] = "profile" + std::to_string(i + 1);
    entry["profileUUID"] = "bench_profile_" + std::to_string(i);
    entry["profileislink"] = 0;
    entry["profilelinkmame"] = "";
    list.append(entry);
  }
  profiles["profileselect"] = 0;
  if (n == 0) return;
  if (WriteJson(folder + "macro.config", macros) != 0 ||
      WriteJson(folder + "ProfileList.ini", profiles) != 0) {
    std::fprintf(stderr, "cannot write the data of %s\n", folder.c_str());
    std::exit(1);
  }
  Json::Value first = ReadJson(DefaultProfilePath(name));
  first["profilename"] = "profile1";
  first["profileUUID"] = "bench_profile_0";
  WriteJson(folder + "bench_profile_0.Json", first);
}

double CpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Shown {
  qint64 ms = 0;       // wall clock
  double cpuMs = 0.0;  // CPU time of all the program's threads
};

// The time from Create until the window shows, with `keyboard` macros and
// profiles on the keyboard and `mouse` of each on the mouse, in a fresh data
// folder under root.
Shown TimeToShow(const std::string& root, int keyboard, int mouse) {
  static int run = 0;
  const std::string data = root + "/data-" + std::to_string(++run);
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  FillDeviceFolder(kKeyboardFolderName, keyboard);
  FillDeviceFolder(kMouseFolderName, mouse);

  const double cpu = CpuSeconds();
  QElapsedTimer clock;
  clock.start();
  auto* window = new CMainWnd();
  window->Create(nullptr, L"Brivo75", UI_WNDSTYLE_DIALOG | kMinimiseBox, 0, 0, 0, 800, 572);
  window->CenterWindow();
  while (!window->isVisible() && clock.elapsed() < 600000)
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  const Shown shown{clock.elapsed(), (CpuSeconds() - cpu) * 1000.0};
  window->Shutdown();
  delete window;
  QApplication::processEvents();
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
  char pattern[] = "/tmp/ruvemo-lists-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string root = pattern;
  // No device: an empty bus folder, no input devices.
  std::filesystem::create_directories(root + "/vhid");
  ::setenv("RUVEMO_VHID_DIR", (root + "/vhid").c_str(), 1);
  ::setenv("RUVEMO_INPUT_DIR", "/nonexistent", 1);
  ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);

  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  SetupSkinResources();

  const Shown empty = TimeToShow(root, 0, 0);
  const Shown keyboard = TimeToShow(root, n, 0);
  const Shown both = TimeToShow(root, n, n);
  std::printf("window shown after (wall clock, CPU time of the process):\n");
  std::printf("  empty data folders: %lld ms, %.0f ms\n", static_cast<long long>(empty.ms),
              empty.cpuMs);
  std::printf("  %d macros and %d profiles on the keyboard: %lld ms, %.0f ms\n", n, n,
              static_cast<long long>(keyboard.ms), keyboard.cpuMs);
  std::printf("  %d macros and %d profiles on the keyboard and on the mouse: %lld ms, %.0f ms\n", n,
              n, static_cast<long long>(both.ms), both.cpuMs);
  std::filesystem::remove_all(root);
  return 0;
}
