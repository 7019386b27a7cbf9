// Matching the window in front to a link, the desktop's applications and the
// programs running now.

#include "platform/front_app.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process_exe.h"

namespace {

// The match cases lean on these entries. firefox-esr has an id equal to the window class.
// org.kde.kate is a reverse-DNS id whose last part is the class. org.gnome.Terminal is reached
// only through the compositor's application id. org.example.Game has an empty third field, so only
// its executable can find it.
const std::vector<DesktopApp> kApps = {
    {"firefox-esr", "Firefox ESR", "firefox-esr", "firefox-esr", "",
     "/usr/lib/firefox-esr/firefox-esr"},
    {"org.gnome.Terminal", "Terminal", "org.gnome.Terminal", "gnome-terminal", "",
     "gnome-terminal"},
    {"steam", "Steam", "steam", "steam", "Steam", "/usr/games/steam"},
    {"org.kde.kate", "Kate", "kate", "kate", "", "kate"},
    {"org.example.Game", "Game", "", "game-launcher", "", "game-launcher"},
};

// The pid is fixed and nonzero, so the cases differ only in the four names. The application id
// defaults to empty.
FrontApp Window(std::string exe, std::string instance, std::string cls, std::string appId = "") {
  FrontApp front;
  front.pid = 1234;
  front.exeName = std::move(exe);
  front.wmInstance = std::move(instance);
  front.wmClass = std::move(cls);
  front.appId = std::move(appId);
  return front;
}

struct MatchCase {
  const char* what;
  std::string link;
  FrontApp front;
  bool matches;
};

TEST(FrontMatchesTest, LinksAgainstWindows) {
  // The class is compared without case: "supertux" finds SuperTux although the executable is
  // supertux2. Executable names must match exactly, so "Supertux2" misses supertux2. A prefix is
  // never enough. An unlisted reverse-DNS link still matches a window whose application id equals
  // it, but not one whose class is only its last part.
  const std::vector<MatchCase> cases = {
      {"desktop id equals the class", "firefox-esr",
       Window("firefox-esr", "Navigator", "firefox-esr"), true},
      {"class differs in case", "firefox-esr", Window("", "Navigator", "Firefox-esr"), true},
      {"desktop id by application id", "org.gnome.Terminal",
       Window("gnome-terminal-server", "gnome-terminal-server", "Gnome-terminal",
              "org.gnome.Terminal"),
       true},
      {"StartupWMClass", "steam", Window("steamwebhelper", "steamwebhelper", "Steam"), true},
      {"last part of a reverse-DNS id", "org.kde.kate", Window("", "kate", "kate"), true},
      {"desktop app by its executable", "org.example.Game", Window("game-launcher", "", ""), true},
      {"executable name link", "supertux2", Window("supertux2", "supertux2", "SuperTux"), true},
      {"typed class name", "supertux", Window("supertux2", "supertux2", "SuperTux"), true},
      {"compositor's application id", "org.example.Editor",
       Window("", "", "", "org.example.Editor"), true},
      // Must not match.
      {"empty link", "", Window("", "", ""), false},
      {"empty link, full window", "", Window("firefox-esr", "Navigator", "firefox-esr"), false},
      {"empty front", "firefox-esr", FrontApp{}, false},
      {"another application", "firefox-esr", Window("kate", "kate", "kate"), false},
      {"terminal class is not its id", "org.gnome.Terminal",
       Window("", "gnome-terminal-server", "Gnome-terminal"), false},
      {"executable names are exact", "Supertux2", Window("supertux2", "", ""), false},
      {"unknown desktop id", "org.example.Missing", Window("missing", "missing", "Missing"), false},
      {"a prefix is not the class", "fire", Window("", "Navigator", "firefox-esr"), false},
  };
  // Streaming c.what into the expectation names the row that failed; the loop alone would not say
  // which.
  for (const MatchCase& c : cases)
    EXPECT_EQ(FrontMatches(c.link, c.front, kApps), c.matches) << c.what;
}

TEST(FrontMatchesTest, IdentityPrefersTheSurestDesktopApp) {
  // Steam's helper carries the class of the "steam" entry but an executable
  // another entry names: the class is the surer sign.
  std::vector<DesktopApp> apps = kApps;
  // This entry names steamwebhelper as its executable, so the helper window below matches two
  // entries: steam by class and helper by executable.
  apps.push_back({"helper", "A Helper", "", "steamwebhelper", "", "steamwebhelper"});
  // The class match wins, so the identity is steam, not helper.
  EXPECT_EQ(FrontIdentity(Window("steamwebhelper", "steamwebhelper", "Steam"), apps), "steam");
  // With no entry matching, the executable name is used ahead of the class: supertux2, not
  // SuperTux.
  EXPECT_EQ(FrontIdentity(Window("supertux2", "supertux2", "SuperTux"), apps), "supertux2");
  // Without an executable, the class comes back with its case kept.
  EXPECT_EQ(FrontIdentity(Window("", "xterm", "XTerm"), apps), "XTerm");
  EXPECT_EQ(FrontIdentity(Window("", "", "", "org.example.Editor"), apps), "org.example.Editor");
  EXPECT_EQ(FrontIdentity(FrontApp{}, apps), "");
}

// XDG_DATA_HOME is root/home, and XDG_DATA_DIRS lists root/local, then a relative entry, then
// root/usr, so each test can place entries in each and see which wins. XDG_CURRENT_DESKTOP names
// both ubuntu and GNOME for the OnlyShowIn and NotShowIn checks.
class DesktopAppsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array. A failed
    // ASSERT here keeps the test body from running.
    char pattern[] = "/tmp/ruvemo-apps-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    ::setenv("XDG_DATA_HOME", (root_ + "/home").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root_ + "/local:relative/share:" + root_ + "/usr").c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
  }
  // Unsetting the variables keeps later tests in the process from seeing this tree; then the tree
  // is deleted.
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    ::unsetenv("XDG_CURRENT_DESKTOP");
    std::filesystem::remove_all(root_);
  }
  void Write(const std::string& relative, const std::string& text) {
    const std::filesystem::path path = root_ + "/" + relative;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // listing reads it.
    std::ofstream(path) << text;
  }
  // Builds a minimal visible application entry whose Exec is the lowered name. Lines in `more`
  // land in the same group and must end with a newline.
  static std::string Entry(const std::string& name, const std::string& more = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + Lower(name) + "\n" +
           more;
  }
  static std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), ::tolower);
    return text;
  }
  // The returned pointer points into apps, so it stays valid only while that vector lives.
  static const DesktopApp* Find(const std::vector<DesktopApp>& apps, const std::string& id) {
    for (const DesktopApp& app : apps)
      if (app.id == id) return &app;
    return nullptr;
  }
  std::string root_;
};

// Only three entries survive. editor comes from home, which shadows local and usr, and gone is
// hidden by its Hidden=true copy in home. The NoDisplay, Link, KDE-only, GNOME-excluded,
// non-.desktop, nameless and 300 KiB files are dropped, and so is anything under the relative
// directory. The kde subdirectory makes konsole's id kde-konsole.
TEST_F(DesktopAppsTest, UserEntriesShadowTheSystemsAndHiddenOnesAreLeftOut) {
  Write("usr/applications/editor.desktop", Entry("System Editor"));
  Write("home/applications/editor.desktop", Entry("My Editor"));
  Write("local/applications/editor.desktop", Entry("Local Editor"));
  Write("usr/applications/gone.desktop", Entry("Gone"));
  Write("home/applications/gone.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n");
  Write("usr/applications/settings.desktop", Entry("Settings", "NoDisplay=true\n"));
  Write("usr/applications/site.desktop",
        "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
  Write("usr/applications/kde/konsole.desktop", Entry("konsole"));
  Write("usr/applications/gnomeonly.desktop", Entry("Gnome Only", "OnlyShowIn=GNOME;\n"));
  Write("usr/applications/kdeonly.desktop", Entry("Kde Only", "OnlyShowIn=KDE;\n"));
  Write("usr/applications/notgnome.desktop", Entry("Not Gnome", "NotShowIn=XFCE;GNOME;\n"));
  Write("usr/applications/notes.txt", Entry("Not An Entry"));
  Write("relative/share/applications/rel.desktop", Entry("Relative"));
  Write("usr/applications/huge.desktop", Entry("Huge", std::string(300 * 1024, '#') + "\n"));
  Write("usr/applications/nameless.desktop", "[Desktop Entry]\nType=Application\nExec=x\n");

  const std::vector<DesktopApp> apps = ListDesktopApps("");
  std::vector<std::string> names;
  for (const DesktopApp& app : apps) names.push_back(app.id + "=" + app.name);
  EXPECT_EQ(names, (std::vector<std::string>{"gnomeonly=Gnome Only", "kde-konsole=konsole",
                                             "editor=My Editor"}));
}

// The one file holds a comment before the group, spaces around =, localized names with an escaped
// space, an env prefix with a quoted path in Exec, and an action group whose StartupWMClass must
// not override the main one.
TEST_F(DesktopAppsTest, ReadsTheEntryFields) {
  Write("usr/applications/org.example.Game.desktop",
        "# a game\n"
        "[Desktop Entry]\n"
        "Type = Application\n"
        "Name=Space Game\n"
        "Name[zh]=太空\n"
        "Name[zh_CN]=太空游戏\n"
        "Name[de]=Weltraum\\sSpiel\n"
        "Icon=/opt/game/icon.png\n"
        "Exec=env LANG=C GAME_MODE=1 \"/opt/My Game/bin/game\" --fullscreen %U\n"
        "StartupWMClass=GameWindow\n"
        "\n"
        "[Desktop Action Window]\n"
        "Name=Other\n"
        "StartupWMClass=Wrong\n");
  Write("usr/applications/tryexec.desktop", Entry("Try", "TryExec=/usr/bin/try-real\n"));
  Write("usr/applications/flat.desktop",
        "[Desktop Entry]\nType=Application\nName=Flat\n"
        "Exec=/usr/bin/flatpak run --branch=stable org.example.Flat\n");

  struct LocaleCase {
    std::string locale, name;
  };
  // zh_CN matches exactly, and the encoding is dropped from zh_CN.UTF-8. zh_TW falls back to zh.
  // de_DE@euro reduces to de, with \s read as a space. fr_FR and no locale give the plain Name.
  for (const LocaleCase& c : std::vector<LocaleCase>{{"zh_CN", "太空游戏"},
                                                     {"zh_CN.UTF-8", "太空游戏"},
                                                     {"zh_TW", "太空"},
                                                     {"de_DE@euro", "Weltraum Spiel"},
                                                     {"fr_FR", "Space Game"},
                                                     {"", "Space Game"}}) {
    const std::vector<DesktopApp> apps = ListDesktopApps(c.locale);
    const DesktopApp* game = Find(apps, "org.example.Game");
    ASSERT_NE(game, nullptr) << c.locale;
    EXPECT_EQ(game->name, c.name) << c.locale;
  }
  const std::vector<DesktopApp> apps = ListDesktopApps("");
  const DesktopApp* game = Find(apps, "org.example.Game");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->icon, "/opt/game/icon.png");
  // env and its VAR=value words are skipped and the quotes removed, so exeName is the quoted
  // path's last component.
  EXPECT_EQ(game->program, "/opt/My Game/bin/game");
  EXPECT_EQ(game->exeName, "game");
  // This is GameWindow from the main group, not Wrong from the action after it.
  EXPECT_EQ(game->wmClass, "GameWindow");
  const DesktopApp* tryExec = Find(apps, "tryexec");
  ASSERT_NE(tryExec, nullptr);
  EXPECT_EQ(tryExec->exeName, "try-real");
  const DesktopApp* flat = Find(apps, "flat");
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->exeName, "") << "every sandboxed program would match \"flatpak\"";
}

// Compared without case, the order is Alpha, beta, Charlie, with the home entry mixed in among the
// system ones. A case-sensitive sort would put beta last.
TEST_F(DesktopAppsTest, SortedByNameWithoutCase) {
  Write("usr/applications/b.desktop", Entry("beta"));
  Write("usr/applications/a.desktop", Entry("Alpha"));
  Write("home/applications/c.desktop", Entry("Charlie"));
  std::vector<std::string> names;
  for (const DesktopApp& app : ListDesktopApps("")) names.push_back(app.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "Charlie"}));
}

// Reads the live process table, so it checks only what must hold for this binary.
TEST(RunningProgramsTest, ListsThisProcessOncePerName) {
  const std::vector<RunningProgram> programs = ListRunningPrograms();
  const std::string self = ProcessExeName(::getpid());
  ASSERT_FALSE(self.empty());
  const auto it = std::find_if(programs.begin(), programs.end(),
                               [&](const RunningProgram& p) { return p.exeName == self; });
  ASSERT_NE(it, programs.end());
  // Only an upper bound holds, because the entry may carry another same-named process with a lower
  // pid.
  EXPECT_LE(it->pid, ::getpid());
  // Strictly increasing names show both the sort and that each name appears once.
  for (size_t i = 1; i < programs.size(); ++i)
    EXPECT_LT(programs[i - 1].exeName, programs[i].exeName);
  // Pid 2 is taken as a kernel thread, whose executable path is empty.
  EXPECT_EQ(ProcessExePath(2), "") << "a kernel thread has no executable";
}

}  // namespace
