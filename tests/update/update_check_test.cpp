// The update check against a server of the test's own on 127.0.0.1.

#include "update/update_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "profiles/small_config.h"
#include "tests/support/local_http_server.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Tests the update check against a LocalHttpServer. CheckEntry posts an app key and an installed
// version, then turns the JSON answer into a CheckResult with a status and display texts.
// MakeUpdateEntries builds the entries, the ini helpers read and write settings, and CCheckWorker
// checks the entries on its own thread while reporting through callbacks. Each fixture test gets a
// temporary folder, named from the process id and test name, that TearDown removes; the proxy
// environment is cleared first.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearProxyEnvironment();
    // The process id and test name in the folder keep concurrent runs and separate tests from
    // sharing files.
    dir_ = fs::temp_directory_path() /
           ("update_check_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Url() const { return UpdateUrl(server_.Address()); }
  static std::string DeadUrl() {
    // The server is destroyed when the function returns, so the URL points at a port with no
    // listener.
    LocalHttpServer gone;
    return UpdateUrl(gone.Address());
  }

  LocalHttpServer server_;
  fs::path dir_;
};

TEST_F(UpdateCheckTest, AnswersGiveTheirStatusesAndTexts) {
  struct Case {
    const char* answer;
    int installed;
    bool hexadecimal;
    int status;
    const char* installedText;
    const char* offeredText;
  };
  // For hexadecimal entries the installed text is "V" plus four hex digits (0x105 gives "V0105")
  // and the offered text is "V" plus the raw version, whatever version_name says. For example,
  // "106" read as 0x106 is above 0x105, so it needs an update. For decimal entries the offered
  // text is version_name as given, and 99999999999 still counts as newer than 1005.
  const Case cases[] = {
      {R"({"name":"n","version":"106","version_name":"1.0.6","path":"p"})", 0x105, true,
       kItemNeedsUpdate, "V0105", "V106"},
      {R"({"name":"n","version":"105"})", 0x105, true, kItemUpToDate, "V0105", "V105"},
      {R"({"name":"n","version":"104"})", 0x105, true, kItemUpToDate, "V0105", "V104"},
      // Above 0x7FFFFFFF reads as a negative number: never newer.
      {R"({"name":"n","version":"80000000"})", 0x105, true, kItemUpToDate, "V0105", "V80000000"},
      {R"({"name":"n","version":"1ffffffff"})", 0x105, true, kItemUpToDate, "V0105", "V1ffffffff"},
      {R"({"name":"n","version":"1006","version_name":"V1.0.0.6"})", 1005, false, kItemNeedsUpdate,
       "V1005", "V1.0.0.6"},
      {R"({"name":"n","version":"1005","version_name":"V1.0.0.5"})", 1005, false, kItemUpToDate,
       "V1005", "V1.0.0.5"},
      {R"({"name":"n","version":"99999999999","version_name":"x"})", 1005, false, kItemNeedsUpdate,
       "V1005", "x"},
  };
  for (const Case& c : cases) {
    server_.SetAnswer(c.answer);
    const CheckResult r = CheckEntry(Url(), "K", c.installed, c.hexadecimal);
    EXPECT_EQ(r.name, "n") << c.answer;
    EXPECT_EQ(r.status, c.status) << c.answer;
    EXPECT_EQ(r.installedText, c.installedText) << c.answer;
    EXPECT_EQ(r.offeredText, c.offeredText) << c.answer;
  }
}

TEST_F(UpdateCheckTest, PostCarriesKeyVersionAndZeroByte) {
  server_.SetAnswer("{}");
  // The keyboard's 0x10a goes out as "10a" because its entry is hexadecimal. The application's -3
  // goes out in decimal. Both bodies end with a zero byte that Content-Length counts (44 and 40).
  CheckEntry(Url(), "BRIVO_2_BK75_KEYBOARD_1", 0x10a, true);
  CheckEntry(Url(), "BRIVO_0_APP_RUVEMO_1", -3, false);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].head.rfind("POST /api/updates ", 0), 0u);
  EXPECT_EQ(requests[0].body, std::string("app_key=BRIVO_2_BK75_KEYBOARD_1&version=10a\0", 44));
  EXPECT_EQ(requests[1].body, std::string("app_key=BRIVO_0_APP_RUVEMO_1&version=-3\0", 40));
  EXPECT_NE(requests[0].head.find("\r\nContent-Length: 44"), std::string::npos);
  EXPECT_NE(requests[0].head.find("\r\nAccept:application/prs.Tomel.v1+json"), std::string::npos);
}

TEST_F(UpdateCheckTest, UnreachableNotJsonAndNamelessAnswers) {
  // An unreachable server puts the marker in the name. An HTML page, an object without "name", and
  // a JSON array all give an empty name and count as up to date.
  EXPECT_EQ(CheckEntry(DeadUrl(), "K", 1, true).name, kNoLinkServer);
  for (const char* answer : {"<html>busy</html>", R"({"version":"ff"})", "[1]"}) {
    server_.SetAnswer(answer);
    const CheckResult r = CheckEntry(Url(), "K", 1, true);
    EXPECT_EQ(r.name, "") << answer;
    EXPECT_EQ(r.status, kItemUpToDate) << answer;
  }
  // A 1 MB answer is cut inside the answer buffer and read as not JSON.
  server_.SetAnswer("{\"name\":\"" + std::string(1 << 20, 'a') + "\"}");
  EXPECT_EQ(CheckEntry(Url(), "K", 1, true).name, "");
}

TEST(UpdateEntriesTest, KeysEntriesAndAddress) {
  // From versions {0, 0x105}, two entries come out in this order: the keyboard with 0x105,
  // compared in hexadecimal, then the application with its own installed version, compared in
  // decimal.
  const std::vector<UpdateEntry> entries = MakeUpdateEntries({0, 0x105});
  ASSERT_EQ(entries.size(), 2u);  // the mouse is not connected
  EXPECT_EQ(AppKey(entries[0]), "BRIVO_2_BK75_KEYBOARD_1");
  EXPECT_EQ(entries[0].installed, 0x105);
  EXPECT_TRUE(entries[0].Hexadecimal());
  EXPECT_TRUE(entries[1].IsApplication());
  EXPECT_FALSE(entries[1].Hexadecimal());
  EXPECT_EQ(entries[1].installed, InstalledAppVersion());
  EXPECT_EQ(VersionNumberFromText("1.0.0.5"), 1005);
  EXPECT_EQ(VersionNumberFromText("x"), 0);

  const fs::path ini = fs::temp_directory_path() / ("update_address_" + std::to_string(::getpid()));
  // Removing the file first shows that a missing file yields the default address.
  fs::remove(ini);
  EXPECT_EQ(ReadUpdateAddress(ini.string()), kDefaultUpdateAddress);
  // Spaces around "=" and other keys in [General] do not get in the way of reading UpdateAddress.
  std::ofstream(ini) << "[General]\nLANGUAGE=520\nUpdateAddress = http://127.0.0.1:8080/\n";
  EXPECT_EQ(ReadUpdateAddress(ini.string()), "http://127.0.0.1:8080/");
  EXPECT_EQ(UpdateUrl(ReadUpdateAddress(ini.string())), "http://127.0.0.1:8080/api/updates");
  fs::remove(ini);
}

TEST_F(UpdateCheckTest, TheCheckOnOpenAnswerIsKeptBesideTheOtherSettings) {
  const std::string ini = (dir_ / "Brivo75.ini").string();
  EXPECT_EQ(ReadCheckOnOpen(ini), CheckOnOpen::kNotAsked);
  struct Case {
    const char* value;
    CheckOnOpen read;
  };
  // "true" is matched without regard to case. Only "1" and "0" count as numbers, and empty or any
  // other text reads as not asked.
  const Case cases[] = {{"true", CheckOnOpen::kYes},       {"TRUE", CheckOnOpen::kYes},
                        {"1", CheckOnOpen::kYes},          {"false", CheckOnOpen::kNo},
                        {"0", CheckOnOpen::kNo},           {"", CheckOnOpen::kNotAsked},
                        {"maybe", CheckOnOpen::kNotAsked}, {"2", CheckOnOpen::kNotAsked}};
  for (const Case& c : cases) {
    std::ofstream(ini) << "[General]\nUpdateCheckOnOpen=" << c.value << "\n";
    EXPECT_EQ(ReadCheckOnOpen(ini), c.read) << c.value;
  }
  // The file starts out holding other settings, so the checks after writing show that
  // WriteCheckOnOpen keeps LANGUAGE and UpdateAddress intact.
  std::ofstream(ini) << "[General]\nLANGUAGE=2052\nUpdateAddress=http://127.0.0.1:1/\n";
  ASSERT_TRUE(WriteCheckOnOpen(ini, true));
  EXPECT_EQ(ReadCheckOnOpen(ini), CheckOnOpen::kYes);
  ASSERT_TRUE(WriteCheckOnOpen(ini, false));
  EXPECT_EQ(ReadCheckOnOpen(ini), CheckOnOpen::kNo);
  EXPECT_EQ(ReadUpdateAddress(ini), "http://127.0.0.1:1/");
  EXPECT_EQ(ReadIniValue(ini, "General", "LANGUAGE"), "2052");
}

// What a worker's callbacks saw.
struct Seen {
  std::mutex mutex;
  std::vector<int> overall;
  std::vector<UpdateItem> items;

  // The worker calls these from its own thread, hence the mutex. The first records each overall
  // status in order. The second stores an item by index, growing the vector when an index lies
  // past its end.
  CCheckWorker::Callbacks Callbacks() {
    return {[this](int s) {
              std::lock_guard lock(mutex);
              overall.push_back(s);
            },
            [this](std::size_t k, const UpdateItem& item) {
              std::lock_guard lock(mutex);
              if (items.size() <= k) items.resize(k + 1);
              items[k] = item;
            }};
  }
};

// Polls Running every 5 ms for up to 10 s, then calls Stop so the worker has finished before the
// checks read what was seen.
void RunToEnd(CCheckWorker& worker, const std::string& url, const std::string& datePath,
              Seen& seen) {
  ASSERT_TRUE(worker.Start(url, MakeUpdateEntries({0, 0x105}), datePath, seen.Callbacks()));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (worker.Running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  worker.Stop();
}

TEST_F(UpdateCheckTest, WorkerOverallStatuses) {
  const std::string datePath = (dir_ / "updatetime.config").string();
  {
    // Every entry failing: no update information; the items keep what they showed.
    CCheckWorker worker;
    Seen seen;
    RunToEnd(worker, DeadUrl(), datePath, seen);
    // Every request fails here, so the overall status goes from checking straight to no update
    // information.
    EXPECT_EQ(seen.overall, (std::vector<int>{kOverallChecking, kOverallNoUpdateInfo}));
    EXPECT_STREQ(OverallStatusTextId(seen.overall.back()), "NoUpdateInfoText");
    ASSERT_EQ(seen.items.size(), 2u);
    EXPECT_EQ(seen.items[0].name, "Brivo75 Keyboard");
    EXPECT_EQ(seen.items[0].installedText, "V0105");
    EXPECT_EQ(seen.items[1].installedText, std::string("V") + RUVEMO_VERSION);
    for (const UpdateItem& item : seen.items) {
      EXPECT_EQ(item.status, kItemUpToDate);
      EXPECT_FALSE(item.tickEnabled);
    }
  }
  {
    // A newer version: offered, ticked.
    server_.SetAnswer(R"({"name":"n","version":"7fffffff","version_name":"x","path":"p"})");
    CCheckWorker worker;
    Seen seen;
    RunToEnd(worker, Url(), datePath, seen);
    EXPECT_EQ(seen.overall.back(), kOverallUpdatesAvailable);
    EXPECT_EQ(seen.items[0].status, kItemNeedsUpdate);
    EXPECT_EQ(seen.items[0].offeredText, "V7fffffff");
    EXPECT_EQ(seen.items[0].userData, "p");
    EXPECT_TRUE(seen.items[0].ticked);
    ASSERT_EQ(worker.Results().size(), 2u);
    EXPECT_EQ(worker.Results()[0].name, "Brivo75 Keyboard");
  }
  {
    // Nothing newer: up to date, and the date of the check is kept.
    fs::remove(datePath);
    server_.SetAnswer(R"({"name":"n","version":"0","version_name":"x"})");
    CCheckWorker worker;
    Seen seen;
    RunToEnd(worker, Url(), datePath, seen);
    EXPECT_EQ(seen.overall.back(), kOverallUpToDate);
    // An offered version that is not newer leaves the offered text empty, even though the server
    // sent one.
    EXPECT_EQ(seen.items[0].offeredText, "");
    EXPECT_FALSE(ReadUpdateDate(datePath).empty());
  }
}

TEST_F(UpdateCheckTest, StopCancelsAWorkerWaitingOnTheServer) {
  server_.SetMode(LocalHttpServer::Mode::kNeverAnswer);
  CCheckWorker worker;
  Seen seen;
  const std::string datePath = (dir_ / "updatetime.config").string();
  ASSERT_TRUE(worker.Start(Url(), MakeUpdateEntries({0x100}), datePath, seen.Callbacks()));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // Stop is called only once the server holds the request, so it has to interrupt a wait that
  // would never end on its own.
  while (server_.Requests().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  const auto stopAt = std::chrono::steady_clock::now();
  worker.Stop();
  // Stop must return within 100 ms, and the overall status must never get past checking.
  EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 100ms);
  EXPECT_FALSE(worker.Running());
  EXPECT_EQ(seen.overall, std::vector<int>{kOverallChecking});
  // A cancelled check leaves no date behind.
  EXPECT_FALSE(fs::exists(datePath));
}

}  // namespace
