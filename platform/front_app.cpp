// Matching the application in front to the identity a link names, and the
// programs running now.

#include "platform/front_app.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string_view>

#include "platform/process_exe.h"

std::string PathFileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ProcessExePath(int pid) {
  if (pid <= 0) return {};
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buffer[4096];
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
  std::string path(buffer, static_cast<size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() &&
      path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    path.erase(path.size() - kDeleted.size());
  return path;
}

std::string ProcessExeName(int pid) { return PathFileName(ProcessExePath(pid)); }

std::vector<RunningProgram> ListRunningPrograms() {
  std::map<std::string, int> byName;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return {};
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    // Kernel threads have no executable; other users' processes cannot be read.
    const std::string name = ProcessExeName(static_cast<int>(pid));
    if (name.empty()) continue;
    const auto [it, added] = byName.emplace(name, static_cast<int>(pid));
    if (!added) it->second = std::min(it->second, static_cast<int>(pid));
  }
  ::closedir(proc);
  std::vector<RunningProgram> programs;
  programs.reserve(byName.size());
  for (const auto& [name, pid] : byName) programs.push_back({pid, name});
  return programs;
}

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Whether a name equals the window's WM_CLASS class or instance.
bool IsWindowClass(std::string_view name, const FrontApp& front) {
  if (name.empty()) return false;
  return (!front.wmClass.empty() && EqualNoCase(name, front.wmClass)) ||
         (!front.wmInstance.empty() && EqualNoCase(name, front.wmInstance));
}

// How surely a desktop application is the one in front: 3 by its id, 2 by
// its window class, 1 by its executable, 0 not at all.
int MatchStrength(const DesktopApp& app, const FrontApp& front) {
  if (app.id.empty()) return 0;
  if (app.id == front.appId) return 3;
  const size_t dot = app.id.find_last_of('.');
  const std::string_view lastPart =
      dot == std::string::npos ? std::string_view() : std::string_view(app.id).substr(dot + 1);
  if (IsWindowClass(app.wmClass, front) || IsWindowClass(app.id, front) ||
      IsWindowClass(lastPart, front))
    return 2;
  if (!app.exeName.empty() && app.exeName == front.exeName) return 1;
  return 0;
}

}  // namespace

bool FrontMatches(const std::string& link, const FrontApp& front,
                  const std::vector<DesktopApp>& apps) {
  if (link.empty()) return false;
  if (link == front.appId || link == front.exeName || IsWindowClass(link, front)) return true;
  for (const DesktopApp& app : apps)
    if (app.id == link && MatchStrength(app, front) > 0) return true;
  return false;
}

std::string FrontIdentity(const FrontApp& front, const std::vector<DesktopApp>& apps) {
  const DesktopApp* best = nullptr;
  int bestStrength = 0;
  for (const DesktopApp& app : apps) {
    const int strength = MatchStrength(app, front);
    if (strength > bestStrength) {
      best = &app;
      bestStrength = strength;
    }
  }
  if (best != nullptr) return best->id;
  if (!front.exeName.empty()) return front.exeName;
  if (!front.wmClass.empty()) return front.wmClass;
  return front.appId;
}

const char* FrontAppMethodName(FrontAppMethod method) {
  switch (method) {
    case FrontAppMethod::kNone:
      return "none";
    case FrontAppMethod::kX11:
      return "x11";
    case FrontAppMethod::kKWin:
      return "kwin";
    case FrontAppMethod::kGnomeShell:
      return "gnome-shell";
    case FrontAppMethod::kProcesses:
      return "processes";
  }
  return "none";
}
