// The desktop's applications, read from the desktop entry files of the data
// folders.

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_paths.h"
#include "platform/front_app.h"
#include "platform/process_exe.h"

namespace {

namespace fs = std::filesystem;

// A desktop entry is a few KiB; anything far larger is not one.
constexpr std::uintmax_t kMaxEntryBytes = 256 * 1024;
// Menus nest a level or two; a deeper tree is not a menu.
constexpr int kMaxDepth = 8;

std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// The escapes of a value: \s \n \t \r \\ (others stay as written).
std::string Unescape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        out += '\\';
        out += next;
        break;
    }
  }
  return out;
}

// Splits a list value ("GNOME;KDE;") into its items.
std::vector<std::string> SplitList(const std::string& value, char separator) {
  std::vector<std::string> items;
  std::string item;
  std::istringstream in(value);
  while (std::getline(in, item, separator))
    if (!item.empty()) items.push_back(item);
  return items;
}

// The keys of the [Desktop Entry] group, unescaped; the first of a key wins.
std::map<std::string, std::string> ReadEntryGroup(const fs::path& path) {
  std::map<std::string, std::string> keys;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  bool inEntry = false;
  bool seenEntry = false;
  while (std::getline(in, line)) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    if (trimmed[0] == '[') {
      if (seenEntry) break;  // only the first group counts, and it is this one
      inEntry = trimmed == "[Desktop Entry]";
      seenEntry = inEntry;
      if (!inEntry) break;  // the file must start with it
      continue;
    }
    if (!inEntry) continue;
    const size_t equals = trimmed.find('=');
    if (equals == std::string::npos) continue;
    keys.emplace(Trim(std::string_view(trimmed).substr(0, equals)),
                 Unescape(Trim(std::string_view(trimmed).substr(equals + 1))));
  }
  return keys;
}

std::string Key(const std::map<std::string, std::string>& keys, const std::string& name) {
  const auto it = keys.find(name);
  return it == keys.end() ? std::string() : it->second;
}

bool IsTrue(const std::map<std::string, std::string>& keys, const std::string& name) {
  return Key(keys, name) == "true";
}

// The suffixes to look up Name[...] with, best first: lang_COUNTRY@MODIFIER,
// lang_COUNTRY, lang@MODIFIER, lang ("zh_CN.UTF-8" gives zh_CN, zh).
std::vector<std::string> LocaleKeys(const std::string& locale) {
  std::string lang = locale;
  std::string modifier;
  if (const size_t at = lang.find('@'); at != std::string::npos) {
    modifier = lang.substr(at);
    lang.erase(at);
  }
  if (const size_t dot = lang.find('.'); dot != std::string::npos) lang.erase(dot);
  std::string country;
  if (const size_t underscore = lang.find('_'); underscore != std::string::npos) {
    country = lang.substr(underscore);
    lang.erase(underscore);
  }
  std::vector<std::string> out;
  if (lang.empty() || lang == "C" || lang == "POSIX") return out;
  if (!country.empty() && !modifier.empty()) out.push_back(lang + country + modifier);
  if (!country.empty()) out.push_back(lang + country);
  if (!modifier.empty()) out.push_back(lang + modifier);
  out.push_back(lang);
  return out;
}

// Splits Exec into its words by the quoting rules of desktop entries: a word
// in double quotes may hold spaces, and \" \` \$ \\ stand for the character.
std::vector<std::string> ExecWords(const std::string& exec) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size()) {
        word += exec[++i];
      } else {
        word += c;
      }
    } else if (c == '"') {
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// The program Exec starts: its first word, past "env" and its VAR=value
// words. A program started through "flatpak run" runs a sandboxed binary
// whose name the entry does not tell: nothing then.
std::string ExecProgram(const std::string& exec) {
  const std::vector<std::string> words = ExecWords(exec);
  size_t i = 0;
  if (i < words.size() && PathFileName(words[i]) == "env") {
    ++i;
    while (i < words.size() &&
           (words[i].find('=') != std::string::npos || (!words[i].empty() && words[i][0] == '-')))
      ++i;
  }
  if (i >= words.size()) return {};
  if (PathFileName(words[i]) == "flatpak" && i + 1 < words.size() && words[i + 1] == "run")
    return {};
  return words[i];
}

// Whether OnlyShowIn/NotShowIn leave the entry out of the current desktop
// ($XDG_CURRENT_DESKTOP, a colon-separated list).
bool ShownInDesktop(const std::map<std::string, std::string>& keys) {
  const char* current = std::getenv("XDG_CURRENT_DESKTOP");
  const std::vector<std::string> desktops = SplitList(current != nullptr ? current : "", ':');
  auto intersects = [&](const std::string& list) {
    for (const std::string& item : SplitList(list, ';'))
      if (std::find(desktops.begin(), desktops.end(), item) != desktops.end()) return true;
    return false;
  };
  if (keys.count("OnlyShowIn") != 0 && !intersects(Key(keys, "OnlyShowIn"))) return false;
  return !intersects(Key(keys, "NotShowIn"));
}

// The entry as an application, or false when it is not one the menu shows.
bool ToDesktopApp(const std::map<std::string, std::string>& keys,
                  const std::vector<std::string>& localeKeys, DesktopApp& app) {
  if (Key(keys, "Type") != "Application") return false;
  if (IsTrue(keys, "NoDisplay") || IsTrue(keys, "Hidden")) return false;
  if (!ShownInDesktop(keys)) return false;
  for (const std::string& suffix : localeKeys) {
    app.name = Key(keys, "Name[" + suffix + "]");
    if (!app.name.empty()) break;
  }
  if (app.name.empty()) app.name = Key(keys, "Name");
  if (app.name.empty()) return false;
  app.icon = Key(keys, "Icon");
  app.program = Key(keys, "TryExec");
  if (app.program.empty()) app.program = ExecProgram(Key(keys, "Exec"));
  app.exeName = PathFileName(app.program);
  app.wmClass = Key(keys, "StartupWMClass");
  return true;
}

std::vector<std::string> ApplicationFolders() {
  std::vector<std::string> folders{LocalAppDataFolder() + "/applications"};
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  const std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
  for (const std::string& dir : SplitList(list, ':'))
    if (dir[0] == '/') folders.push_back(dir + "/applications");  // relative ones are invalid
  return folders;
}

// Reads the entries of one folder into `apps`, skipping the ids already seen.
void ReadFolder(const std::string& folder, const std::vector<std::string>& localeKeys,
                std::set<std::string>& seen, std::vector<DesktopApp>& apps) {
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
    const fs::path& path = it->path();
    if (path.extension() != ".desktop") continue;
    std::error_code statError;
    if (!fs::is_regular_file(path, statError)) continue;
    const std::uintmax_t size = fs::file_size(path, statError);
    if (statError || size > kMaxEntryBytes) continue;
    std::string id = fs::relative(path, folder, statError).string();
    if (statError) continue;
    id.erase(id.size() - std::string_view(".desktop").size());
    std::replace(id.begin(), id.end(), '/', '-');
    // The first file of an id wins, also when it hides the application.
    if (!seen.insert(id).second) continue;
    DesktopApp app;
    app.id = id;
    if (ToDesktopApp(ReadEntryGroup(path), localeKeys, app)) apps.push_back(std::move(app));
  }
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::vector<DesktopApp> ListDesktopApps(const std::string& locale) {
  const std::vector<std::string> localeKeys = LocaleKeys(locale);
  std::set<std::string> seen;
  std::vector<DesktopApp> apps;
  for (const std::string& folder : ApplicationFolders()) ReadFolder(folder, localeKeys, seen, apps);
  std::sort(apps.begin(), apps.end(), [](const DesktopApp& a, const DesktopApp& b) {
    const std::string la = Lower(a.name);
    const std::string lb = Lower(b.name);
    return la != lb ? la < lb : a.id < b.id;
  });
  return apps;
}
