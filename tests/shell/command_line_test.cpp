// The program's options: --help and --version answer whatever else is on the
// line, --screenshot takes its folder, anything else is refused with the
// reason; and the program itself answers --help and --version without a
// display and refuses an unknown option with exit status 2.

#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <string>
#include <vector>

namespace {

using Action = CommandLine::Action;

TEST(CommandLine, OptionsAreReadAndAnythingElseIsRefused) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string folder;
    std::string error;
  };
  const Case cases[] = {
      {{}, Action::kRun, "", ""},
      {{"--screenshot", "shots"}, Action::kRun, "shots", ""},
      {{"--help"}, Action::kHelp, "", ""},
      {{"-h"}, Action::kHelp, "", ""},
      {{"--version"}, Action::kVersion, "", ""},
      {{"--bogus", "--help"}, Action::kHelp, "", ""},  // help wins over an error before it
      {{"--screenshot", "shots", "--version"}, Action::kVersion, "", ""},
      {{"--screenshot"}, Action::kError, "", "--screenshot needs a folder"},
      {{"--bogus"}, Action::kError, "", "unknown option --bogus"},
      {{"stray"}, Action::kError, "", "unexpected argument stray"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const CommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.action, c.action);
    if (c.action == Action::kRun) EXPECT_EQ(parsed.screenshotFolder, c.folder);
    EXPECT_EQ(parsed.error, c.error);
  }
  EXPECT_NE(UsageText().find("--screenshot FOLDER"), std::string::npos);
  EXPECT_EQ(VersionText().rfind("ruvemo ", 0), 0u);
}

// The program built beside the tests: --help and --version print and end
// without a display (the X platform with no DISPLAY would fail to start Qt);
// an unknown option ends with 2 once Qt has taken its own options.
TEST(CommandLine, TheProgramAnswersWithoutOpeningItsWindow) {
  const QString program = QString(RUVEMO_BINARY_DIR) + "/bin/ruvemo";
  struct Case {
    QStringList args;
    const char* platform;
    int exitCode;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {{"--help"}, "xcb", 0, "--screenshot FOLDER", ""},
      {{"--version"}, "xcb", 0, "ruvemo ", ""},
      {{"-platform", "offscreen", "--bogus"}, "offscreen", 2, "", "unknown option --bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", c.platform);
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(program, c.args);
    ASSERT_TRUE(run.waitForStarted(5000)) << run.errorString().toStdString();
    const bool ended = run.waitForFinished(10000);
    if (!ended) run.kill(), run.waitForFinished(2000);
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), c.exitCode);
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    const QString err = QString::fromUtf8(run.readAllStandardError());
    EXPECT_TRUE(out.contains(c.out)) << out.toStdString();
    EXPECT_TRUE(err.contains(c.err)) << err.toStdString();
  }
}

}  // namespace
