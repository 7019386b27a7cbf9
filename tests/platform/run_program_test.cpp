// A helper program run with a bounded wait: its output and status come back,
// and one that does not end in time is killed and waited for.

#include "platform/run_program.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

namespace {

TEST(RunProgram, OutputStatusAndDeadline) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int timeoutMs;
    size_t maxOutput;
    bool timedOut;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {"output and status", {"-c", "printf 'a b'; exit 3"}, 3000, 1024, false, 3, "a b"},
      {"output beyond the limit is dropped",
       {"-c", "printf 0123456789"},
       3000,
       4,
       false,
       0,
       "0123"},
      {"arguments are not a shell's",
       {"-c", "printf %s \"$0\"", "x;y *"},
       3000,
       1024,
       false,
       0,
       "x;y *"},
      {"killed at the deadline",
       {"-c", "printf started; exec sleep 30"},
       300,
       1024,
       true,
       -1,
       "started"},
      // The output is closed early but the program goes on.
      {"killed at the deadline with its output closed",
       {"-c", "exec >&-; sleep 30"},
       300,
       1024,
       true,
       -1,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = RunProgram("/bin/sh", c.args, c.timeoutMs, c.maxOutput);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.timedOut, c.timedOut);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, c.output);
    EXPECT_LT(took, std::chrono::seconds(5));
  }
}

TEST(RunProgram, MissingProgramIsNotStarted) {
  const ProgramRun run = RunProgram("/nonexistent/program", {}, 1000);
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(FindProgram("surely-no-such-program-here"), "");
  EXPECT_EQ(FindProgram("sh").front(), '/');
}

}  // namespace
