// ruvemoctl doctor's checks on a small stand-in for the machine: a clean one
// has no problem, and each fault shown to it is named with what to do.

#include <sys/xattr.h>

#include <functional>

#include "tests/ctl/doctor_fixture.h"

namespace {

// Each test gets a fresh clean machine from the fixture's SetUp and breaks at most one thing in it
// before running the checks.
class DoctorChecksTest : public DoctorFixture {
 protected:
  // The problems only.
  std::vector<DoctorFinding> Problems() {
    // Only findings of severity kProblem are kept; notes are dropped, so a fault that is merely
    // noted does not count here.
    std::vector<DoctorFinding> problems;
    // The elements are moved out because the vector returned by RunDoctorChecks is a temporary
    // that lives only for this loop.
    for (DoctorFinding& f : RunDoctorChecks(Inputs()))
      if (f.severity == DoctorFinding::Severity::kProblem) problems.push_back(std::move(f));
    return problems;
  }
};

// With nothing broken (one keyboard node at 0666, the rule in /usr/lib/udev/rules.d, a data folder
// that parses, a listening sound socket), there may be notes but no problem.
TEST_F(DoctorChecksTest, CleanMachineHasNoProblem) {
  const std::vector<DoctorFinding> findings = RunDoctorChecks(Inputs());
  EXPECT_FALSE(HasProblem(findings)) << Describe(findings);
}

// One row per fault: breakIt changes the fixture after SetUp and before the checks run. area must
// match exactly, while subject and text only need to appear somewhere in the finding.
struct FaultCase {
  const char* name;
  std::function<void(DoctorChecksTest&)> breakIt;
  const char* area;
  const char* subject;  // a part of the finding's subject
  const char* text;     // a part of what it says or says to do
};

// As a parameterised fixture, every FaultCase starts from its own clean machine, so no fault
// carries over into the next case.
class DoctorFaultTest : public DoctorChecksTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DoctorFaultTest, NamesTheFault) {
  const FaultCase& c = GetParam();
  c.breakIt(*this);
  const std::vector<DoctorFinding> problems = Problems();
  // Exactly one problem is required, so each breakIt must cause its fault without setting off a
  // second, unrelated problem.
  ASSERT_EQ(problems.size(), 1u) << Describe(problems);
  EXPECT_EQ(problems[0].area, c.area);
  EXPECT_NE(problems[0].subject.find(c.subject), std::string::npos) << Describe(problems);
  EXPECT_NE((problems[0].what + " " + problems[0].todo).find(c.text), std::string::npos)
      << Describe(problems);
}

// gtest uses this as the test name suffix, so every case name must be unique and made only of
// letters, digits and underscores.
std::string FaultName(const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; }
// Without this, gtest would print the case as raw bytes, since the struct holds a std::function.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// The keyboard's node, mode 0600 and owned by someone else.
void LockNode(DoctorChecksTest& t) { ::chmod((t.root_ + "/dev/hidraw0").c_str(), 0600); }

// The node the user may not open (user_ is never the owner, and 0600 gives the group and others
// nothing) yields different advice depending on the seat, the rule and the data around it.
INSTANTIATE_TEST_SUITE_P(
    Faults, DoctorFaultTest,
    ::testing::Values(
        FaultCase{"NodeWithoutPermissionBeforeTheRuleWasLoaded", LockNode, "access",
                  "/dev/hidraw0 (keyboard)", "udevadm trigger"},
        FaultCase{"NodeWithoutPermissionOutsideASeatSession",
                  [](DoctorChecksTest& t) {
                    // The same locked node, but with no seat session, so uaccess could not grant
                    // access and the advice turns to logging in locally.
                    LockNode(t);
                    t.seat_ = SeatSession::kNo;
                  },
                  "access", "/dev/hidraw0", "log in at the machine's screen"},
        FaultCase{"NodeWithoutPermissionUnderAnOldRule",
                  [](DoctorChecksTest& t) {
                    LockNode(t);
                    // The installed rule is overwritten with one that names only 1a2b:1004, so the
                    // keyboard at 1a2b:5055 is not covered by it.
                    DoctorFixture::Write(t.root_ + "/usr/lib/udev/rules.d/70-ruvemo.rules",
                                         "KERNELS==\"*:1A2B:1004.*\", TAG+=\"uaccess\"\n");
                  },
                  "access", "/dev/hidraw0", "does not name this product (1a2b:5055)"},
        FaultCase{"MissingRule",
                  [](DoctorChecksTest& t) { fs::remove_all(t.root_ + "/usr/lib/udev"); }, "rule",
                  "70-ruvemo.rules", "not installed"},
        FaultCase{"RuleWhereUdevDoesNotLook",
                  [](DoctorChecksTest& t) {
                    // udev does not read /usr/local/lib, so the only copy of the rule sits where
                    // it has no effect, and the advice points to /etc/udev/rules.d.
                    fs::remove_all(t.root_ + "/usr/lib/udev");
                    t.InstallRule("/usr/local/lib/udev/rules.d");
                  },
                  "rule", "/usr/local/lib/udev/rules.d/70-ruvemo.rules", "/etc/udev/rules.d"},
        FaultCase{"MaskedRule",
                  [](DoctorChecksTest& t) {
                    fs::create_directories(t.root_ + "/etc/udev/rules.d");
                    // A file in /etc/udev/rules.d that links to /dev/null hides the same-named
                    // rule in /usr/lib/udev/rules.d, which stays installed here.
                    fs::create_symlink("/dev/null", t.root_ + "/etc/udev/rules.d/70-ruvemo.rules");
                  },
                  "rule", "/etc/udev/rules.d/70-ruvemo.rules", "masked"},
        FaultCase{"BusyDevice",
                  [](DoctorChecksTest& t) { t.AddHolder(4242, "/dev/hidraw0", "hidtool"); }, "busy",
                  "/dev/hidraw0 (keyboard)", "process 4242 (hidtool)"},
        FaultCase{"NoDeviceAtAll", [](DoctorChecksTest& t) { fs::remove_all(t.root_ + "/sys"); },
                  "device", "devices", "no supported device is connected"},
        FaultCase{"UsbDeviceWithoutHidrawNode",
                  [](DoctorChecksTest& t) { t.AddUsbDevice(1, "1A2B", "1004"); }, "device", "pad",
                  "has no hidraw node"},
        FaultCase{"ReceiverWithoutItsDevice",
                  [](DoctorChecksTest& t) {
                    // A second node at 0666 whose link callback reports kUnlinked; the expected
                    // finding names the mouse behind the receiver.
                    t.AddHidraw(1, "1A2B", "221D", 1, 0666);
                    t.link_ = ReceiverLink::kUnlinked;
                  },
                  "link", "mouse", "receiver answers but the mouse behind it does not"},
        FaultCase{"StaleTemporaryFile",
                  [](DoctorChecksTest& t) {
                    // No process has the largest pid: its writer is gone.
                    DoctorFixture::Write(t.Data() + "keyboard/.ruvemo-2147483647-0.tmp", "{");
                  },
                  "data", "keyboard/.ruvemo-2147483647-0.tmp", "did not finish"},
        FaultCase{"ProfileListNamingAMissingFile",
                  [](DoctorChecksTest& t) { fs::remove(t.Data() + "keyboard/p1.Json"); }, "data",
                  "keyboard/ProfileList.ini", "keyboard/p1.Json, which does not exist"},
        FaultCase{"MacroIndexNamingAMissingFile",
                  [](DoctorChecksTest& t) {
                    // The index refers to Guid g1, but no g1.mac is written and no mouse folder
                    // exists.
                    DoctorFixture::Write(t.Data() + "mouse/macro.config",
                                         R"({"MacroInfo":[{"MacroName":"m","Guid":"g1"}]})");
                  },
                  "data", "mouse/macro.config", "mouse/g1.mac, which does not exist"},
        FaultCase{"DocumentThatDoesNotParse",
                  [](DoctorChecksTest& t) {
                    // A truncated array, so parsing fails rather than the file being empty.
                    DoctorFixture::Write(t.Data() + "color_option_info.config", "{\"a\": [1,");
                  },
                  "data", "color_option_info.config", "does not parse as JSON"},
        FaultCase{
            "EmptyDocument",
            [](DoctorChecksTest& t) { DoctorFixture::Write(t.Data() + "keyboard/p1.Json", ""); },
            "data", "keyboard/p1.Json", "is empty"},
        FaultCase{"NoSoundServer",
                  [](DoctorChecksTest& t) { fs::remove(t.dir_ + "/run/pipewire-0"); }, "sound",
                  "sound server", "no sound server"},
        FaultCase{"SoundServerGoneLeavingItsSocket",
                  [](DoctorChecksTest& t) {
                    ::close(t.server_);
                    // Closing the listener leaves its socket file on disk, so connecting is
                    // refused. Setting -1 keeps TearDown from closing the descriptor a second
                    // time.
                    t.server_ = -1;
                  },
                  "sound", "run/pipewire-0", "nobody answers"},
        FaultCase{"HeadsetWithoutSoundCard",
                  [](DoctorChecksTest& t) { t.AddHidraw(2, "0C76", "1630", 3, 0666); }, "sound",
                  "headset", "no sound card"},
        FaultCase{"HeadsetMixerWithoutPermission",
                  [](DoctorChecksTest& t) {
                    // The headset gets a sound card whose usbid matches, but the control node at
                    // 0660 belongs to this process, and user_ (uid and gid offset by 1000) falls
                    // into the others class, which gets nothing.
                    t.AddHidraw(2, "0C76", "1630", 3, 0666);
                    DoctorFixture::Write(t.root_ + "/proc/asound/card2/usbid", "0c76:1630\n");
                    DoctorFixture::Write(t.root_ + "/dev/snd/controlC2", "", 0660);
                  },
                  "sound", "/dev/snd/controlC2", "may not open the headset's mixer"}),
    FaultName);

// The case udev's uaccess makes: the node is root's with mode 0600, and an
// access list entry lets the user at the seat in.
TEST_F(DoctorChecksTest, AccessListEntryGivesAccess) {
  // The mode is set before the access list is written, because a chmod afterwards would rewrite
  // the list's mask entry.
  const std::string node = root_ + "/dev/hidraw0";
  ::chmod(node.c_str(), 0600);
  // Writes one 8-byte entry in the kernel's xattr layout: tag, permissions, then id, each
  // little-endian.
  auto Entry = [](uint16_t tag, uint16_t perm, uint32_t id, unsigned char* p) {
    p[0] = tag & 0xFF, p[1] = tag >> 8, p[2] = perm & 0xFF, p[3] = perm >> 8;
    for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<unsigned char>(id >> (8 * i));
  };
  // A 4-byte header holding version 2, followed by five entries. Perm 6 is read plus write, and
  // 0xFFFFFFFF is the id of entries that carry no specific user.
  unsigned char acl[4 + 5 * 8] = {2, 0, 0, 0};
  Entry(0x01, 6, 0xFFFFFFFF, acl + 4);   // owner rw
  Entry(0x02, 6, user_.uid, acl + 12);   // our user rw
  Entry(0x04, 0, 0xFFFFFFFF, acl + 20);  // owning group: nothing
  // Named-user entries are limited by the mask, so without rw here the user entry would grant
  // nothing.
  Entry(0x10, 6, 0xFFFFFFFF, acl + 28);  // mask rw
  Entry(0x20, 0, 0xFFFFFFFF, acl + 36);  // others: nothing
  // File systems without POSIX ACL support reject the attribute, and the test skips instead of
  // failing.
  if (::setxattr(node.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) != 0)
    GTEST_SKIP() << "this file system keeps no access lists: " << std::strerror(errno);

  EXPECT_TRUE(CheckFileAccess(node, user_, R_OK | W_OK).allowed);
  UserCredentials other = user_;
  // A uid with no named entry falls through to the others entry, which is empty.
  other.uid += 1;
  EXPECT_FALSE(CheckFileAccess(node, other, R_OK | W_OK).allowed);
  const std::vector<DoctorFinding> findings = RunDoctorChecks(Inputs());
  EXPECT_FALSE(HasProblem(findings)) << Describe(findings);
}

// Group bits count only when the group matches the node's group. The node was made by this
// process, so its group is taken to be getegid(), and user_'s gid, offset by 1000, does not match.
TEST_F(DoctorChecksTest, GroupModeBitsCountForMembersOnly) {
  const std::string node = root_ + "/dev/hidraw0";
  ::chmod(node.c_str(), 0660);
  EXPECT_FALSE(CheckFileAccess(node, user_, R_OK).allowed);
  UserCredentials member = user_;
  // Adding the node's group as a supplementary group is enough to get the 0660 group bits.
  member.groups.push_back(::getegid());
  EXPECT_TRUE(CheckFileAccess(node, member, R_OK | W_OK).allowed);
}

// A process's own descriptors never make it a holder, nor do other files.
TEST_F(DoctorChecksTest, HoldersAreOtherProcessesWithThatNode) {
  AddHolder(4242, "/dev/hidraw0", "hidtool");
  // Passing this pid as the caller's own makes FindNodeHolders skip it even though it holds the
  // node.
  AddHolder(::getpid(), "/dev/hidraw0", "ruvemoctl");
  // Holds a different node, so it is not counted for hidraw0.
  AddHolder(5151, "/dev/hidraw10", "other");
  const std::vector<NodeHolder> holders = FindNodeHolders(root_, "/dev/hidraw0", ::getpid());
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].pid, 4242);
  EXPECT_EQ(holders[0].command, "hidtool");
}

TEST_F(DoctorChecksTest, TheProgramHoldingItsDeviceIsNoProblem) {
  // A holder whose command is ruvemo is reported only as a busy note, because that program is
  // meant to hold the device.
  AddHolder(4242, "/dev/hidraw0", "ruvemo");
  const std::vector<DoctorFinding> findings = RunDoctorChecks(Inputs());
  EXPECT_FALSE(HasProblem(findings)) << Describe(findings);
  EXPECT_NE(Describe(findings).find("note [busy] /dev/hidraw0"), std::string::npos)
      << Describe(findings);
}

TEST_F(DoctorChecksTest, UnreadableInputNodesSayWhy) {
  ::chmod((root_ + "/dev/input/event0").c_str(), 0600);
  const std::vector<DoctorFinding> findings = RunDoctorChecks(Inputs());
  EXPECT_FALSE(HasProblem(findings)) << Describe(findings);
  const std::string text = Describe(findings);
  EXPECT_NE(text.find("note [input]"), std::string::npos) << text;
  EXPECT_NE(text.find("not in the group input"), std::string::npos) << text;
}

// The doctor only reads: the stale temporary file and the broken list stay.
TEST_F(DoctorChecksTest, ChangesNothing) {
  Write(Data() + "keyboard/.ruvemo-2147483647-0.tmp", "{");
  Write(Data() + "keyboard/ProfileList.ini", "{broken");
  RunDoctorChecks(Inputs());
  EXPECT_TRUE(fs::exists(Data() + "keyboard/.ruvemo-2147483647-0.tmp"));
  // Reads the whole list back to confirm the doctor left the unparseable content as it was.
  std::ifstream list(Data() + "keyboard/ProfileList.ini");
  std::string text((std::istreambuf_iterator<char>(list)), {});
  EXPECT_EQ(text, "{broken");
  // No folder is created for a device that has no data.
  EXPECT_FALSE(fs::exists(Data() + "mouse"));
}

// loginctl's answers, from a stand-in script.
struct SeatCase {
  const char* name;
  const char* script;
  SeatSession expected;
};

void PrintTo(const SeatCase& c, std::ostream* os) { *os << c.name; }

class DoctorSeatTest : public DoctorFixture, public ::testing::WithParamInterface<SeatCase> {};

TEST_P(DoctorSeatTest, ReadsLoginctl) {
  const std::string tool = dir_ + "/loginctl";
  // The script is made executable so AskLoginctl can run it in place of the real loginctl, for uid
  // 1000.
  Write(tool, std::string("#!/bin/sh\n") + GetParam().script, 0755);
  EXPECT_EQ(AskLoginctl(tool, 1000), GetParam().expected);
}

// One active local seat session is enough even if others are remote. A remote or background
// session gives kNo, a user with no sessions gives kNo (list-users still answers), and loginctl
// failing outright gives kUnknown.
INSTANTIATE_TEST_SUITE_P(
    Sessions, DoctorSeatTest,
    ::testing::Values(
        SeatCase{
            "ActiveLocalSeatSession",
            "case $1 in show-user) echo '3 7';;\n"
            "show-session) if [ $2 = 7 ]; then printf 'Seat=seat0\\nActive=yes\\nRemote=no\\n';"
            " else printf 'Seat=\\nActive=yes\\nRemote=yes\\n'; fi;; esac\n",
            SeatSession::kYes},
        SeatCase{"OnlyARemoteSession",
                 "case $1 in show-user) echo '3';;\n"
                 "show-session) printf 'Seat=\\nActive=yes\\nRemote=yes\\n';; esac\n",
                 SeatSession::kNo},
        SeatCase{"SeatSessionInTheBackground",
                 "case $1 in show-user) echo '2';;\n"
                 "show-session) printf 'Seat=seat0\\nActive=no\\nRemote=no\\n';; esac\n",
                 SeatSession::kNo},
        SeatCase{"UserWithoutSessions",
                 "case $1 in show-user) exit 1;; list-users) echo '0 root';; esac\n",
                 SeatSession::kNo},
        SeatCase{"NoLogind", "echo 'System has not been booted with systemd' >&2; exit 1\n",
                 SeatSession::kUnknown}),
    [](const ::testing::TestParamInfo<SeatCase>& info) { return std::string(info.param.name); });

}  // namespace
