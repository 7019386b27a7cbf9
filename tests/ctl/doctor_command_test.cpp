// ruvemoctl doctor as a user runs it: devices on the simulator's bus, the
// machine's folders under --root, exit 0 when nothing is wrong and 1 when
// something is.

#include <json/json.h>
#include <unistd.h>

#include "tests/ctl/ctl_sim_fixture.h"
#include "tests/ctl/doctor_fixture.h"

namespace {

// Runs the real doctor command against the simulator's bus, with a root folder that holds the
// shipped rule file and a sound socket that answers, so a bare run finds nothing wrong.
class DoctorCommandTest : public CtlSimTest {
 protected:
  void SetUp() override {
    CtlSimTest::SetUp();
    root_ = Folder() + "/root";
    fs::create_directories(root_ + "/usr/lib/udev/rules.d");
    fs::copy_file(std::string(RUVEMO_SOURCE_DIR) + "/platform/udev/70-ruvemo.rules",
                  root_ + "/usr/lib/udev/rules.d/70-ruvemo.rules");
    // A sound server that answers.
    ::setenv("XDG_RUNTIME_DIR", (Folder() + "/run").c_str(), 1);
    // The doctor looks for the sound server under XDG_RUNTIME_DIR, which was set on the line above
    // to this run folder.
    server_ = ListenUnix(Folder() + "/run/pipewire-0");
    ASSERT_GE(server_, 0);
  }
  void TearDown() override {
    // The listener is closed and the variable cleared before the base TearDown removes the folder.
    if (server_ >= 0) ::close(server_);
    ::unsetenv("XDG_RUNTIME_DIR");
    CtlSimTest::TearDown();
  }
  // options are appended directly, so any extra option must start with a space.
  CtlRun Doctor(const std::string& options = {}) { return Run("doctor --root " + root_ + options); }

  std::string root_;
  int server_ = -1;
};

TEST_F(DoctorCommandTest, NothingWrongExitsWithZero) {
  ASSERT_TRUE(sim_->Plug(SimProduct::Keyboard));
  const CtlRun text = Doctor();
  EXPECT_EQ(text.status, 0) << text.out << text.err;
  EXPECT_NE(text.out.find("no problems found"), std::string::npos) << text.out;

  const CtlRun json = Doctor(" --json");
  EXPECT_EQ(json.status, 0) << json.out << json.err;
  Json::Value doc;
  ASSERT_TRUE(Json::Reader().parse(json.out, doc)) << json.out;
  EXPECT_EQ(doc["problems"].asInt(), 0);
  EXPECT_TRUE(doc["findings"].isArray());
}

TEST_F(DoctorCommandTest, KeyboardOutOfReachOfItsReceiver) {
  // The keyboard is set to connect through its receiver before it is plugged.
  ASSERT_TRUE(sim_->SetConnection(SimProduct::Keyboard, true));
  ASSERT_TRUE(sim_->Plug(SimProduct::Keyboard));
  sim_->SetReachable(SimProduct::Keyboard, false);
  const CtlRun run = Doctor();
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("problem: keyboard: its receiver answers but the keyboard behind it "
                         "does not - switch it on"),
            std::string::npos)
      << run.out;

  // Restoring reachability must clear the problem and bring the exit status back to 0, which shows
  // the failure came from the link alone.
  sim_->SetReachable(SimProduct::Keyboard, true);
  const CtlRun linked = Doctor();
  EXPECT_EQ(linked.status, 0) << linked.out << linked.err;
}

TEST_F(DoctorCommandTest, MissingRuleExitsWithOneAndSaysWhatToDo) {
  ASSERT_TRUE(sim_->Plug(SimProduct::Mouse));
  fs::remove_all(root_ + "/usr/lib/udev");
  const CtlRun run = Doctor(" --json");
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  Json::Value doc;
  ASSERT_TRUE(Json::Reader().parse(run.out, doc)) << run.out;
  EXPECT_EQ(doc["problems"].asInt(), 1);
  bool named = false;
  // Succeeds if any finding is a rule problem whose advice mentions udevadm trigger; the order of
  // findings does not matter.
  for (const Json::Value& f : doc["findings"])
    named = named || (f["area"].asString() == "rule" && f["severity"].asString() == "problem" &&
                      f["todo"].asString().find("udevadm trigger") != std::string::npos);
  EXPECT_TRUE(named) << run.out;
}

TEST_F(DoctorCommandTest, RefusesUnknownOptions) {
  // An option the doctor does not know is a usage error with status 2, unlike status 1, which
  // means problems were found.
  const CtlRun run = Run("doctor --fix");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("doctor takes only"), std::string::npos) << run.err;
}

}  // namespace
