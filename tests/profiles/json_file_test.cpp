/*
 * Exercises the JSON file helpers, giving each test a fresh temporary folder. Reading stops at the
 * first zero byte and yields null for anything that is not a small regular file holding valid
 * JSON. Writing goes through a temporary file that replaces the target only once complete, keeps
 * the target's mode and follows links only when they stay inside the folder. Stored documents that
 * fail to read are renamed aside and recorded in a list that TakeSetAsideFiles drains, with an
 * optional listener called once per move. Further cases cover the exchange-file check, stale
 * temporary files of ended processes, and the blank, timestamp and UTF-8 helpers.
 */
#include "profiles/json_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/debug_capture.h"

namespace fs = std::filesystem;

namespace {

// Fixture giving every test its own folder under /tmp; dir_ holds its path without a trailing
// slash, and PathOf joins a name onto it with one.
class JsonFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the array must be writable and its
    // filled-in value is what dir_ takes.
    char pattern[] = "/tmp/ruvemo-json-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    ::chmod(dir_.c_str(), 0700);
    fs::remove_all(dir_);
  }
  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes it,
    // so the bytes are in the file before the next line reads them.
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
  }
  // Reads a whole file in binary mode; a file that cannot be opened yields an empty string.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

TEST_F(JsonFileTest, ReadsUpToTheFirstZeroByte) {
  // The explicit length 17 (8 bytes, the zero byte, 8 more bytes) keeps the second object, which
  // the const char* constructor would drop at the zero byte.
  WriteBytes("zero.json", std::string("{\"A\": 1}\0{\"B\": 2}", 17));
  EXPECT_EQ(readjsonFile(PathOf("zero.json")), "{\"A\": 1}");
  // ReadJson sees the same text cut at the zero byte: A is present and B is not.
  const Json::Value doc = ReadJson(PathOf("zero.json"));
  ASSERT_TRUE(doc.isObject());
  EXPECT_EQ(doc["A"].asInt(), 1);
  EXPECT_FALSE(doc.isMember("B"));
}

TEST_F(JsonFileTest, EmptyMissingAndBrokenFilesReadAsNull) {
  WriteBytes("empty.json", "");
  // An unterminated array makes the parse fail, and the result must still be null rather than a
  // partial value.
  WriteBytes("broken.json", "{\"A\": [1, 2");
  // Nesting deeper than the parser allows makes it throw.
  WriteBytes("deep.json", std::string(5000, '[') + std::string(5000, ']'));
  // Empty, missing, broken and too deeply nested files must each come back as null, never as a
  // partial or default document.
  for (const char* name : {"empty.json", "missing.json", "broken.json", "deep.json"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadJson(PathOf(name)).isNull());
  }
  // A missing file also gives readjsonFile an empty string rather than an error value.
  EXPECT_EQ(readjsonFile(PathOf("missing.json")), "");
}

TEST_F(JsonFileTest, EveryReadLeavesTheErrorLineAndAnEmptyReadThePath) {
  WriteBytes("good.json", "{}");
  // DebugCapture collects debug output while it lives. Every read writes the line with the errno
  // value, 0 after a read that succeeded, and only a failing read adds the path.
  DebugCapture capture;
  ReadJson(PathOf("good.json"));
  EXPECT_TRUE(capture.Contains("readjsonFile 错误吗：：0"));
  EXPECT_FALSE(capture.Contains(PathOf("good.json")));

  DebugCapture missing;
  ReadJson(PathOf("missing.json"));
  // ENOENT is the errno a missing file leaves, so the logged number for missing.json must equal
  // it.
  EXPECT_TRUE(missing.Contains("readjsonFile 错误吗：：" + std::to_string(ENOENT)));
  EXPECT_TRUE(missing.Contains(PathOf("missing.json")));
}

TEST_F(JsonFileTest, WritesTheStyledFormFollowedByAnEndOfLine) {
  Json::Value doc;
  doc["Name"] = "profile1";
  doc["List"].append(1);
  doc["List"].append(2);
  // WriteJson returns 0 on success and -1 on failure, as the other tests check.
  ASSERT_EQ(WriteJson(PathOf("out.json"), doc), 0);
  // The file holds exactly toStyledString() plus one newline, and reading it back yields an equal
  // document.
  EXPECT_EQ(Slurp(PathOf("out.json")), doc.toStyledString() + "\n");
  EXPECT_EQ(ReadJson(PathOf("out.json")), doc);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(JsonFileTest, RewriteKeepsTheFileModeAndWritesThroughALink) {
  Json::Value doc;
  doc["A"] = 1;
  ASSERT_EQ(WriteJson(PathOf("real.json"), doc), 0);
  ::chmod(PathOf("real.json").c_str(), 0640);
  // The link lies in the same folder, so a write through it must update real.json and leave the
  // link in place.
  fs::create_symlink(PathOf("real.json"), PathOf("link.json"));
  doc["A"] = 2;
  ASSERT_EQ(WriteJson(PathOf("link.json"), doc), 0);
  EXPECT_TRUE(fs::is_symlink(PathOf("link.json")));
  EXPECT_EQ(ReadJson(PathOf("real.json"))["A"].asInt(), 2);
  struct stat st {};
  ASSERT_EQ(::stat(PathOf("real.json").c_str(), &st), 0);
  // The mode 0640 set before the rewrite survives it, even though the new content arrives through
  // the link.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(JsonFileTest, AWriteThatCannotCompleteLeavesTheOldFile) {
  Json::Value old;
  old["Keep"] = "me";
  ASSERT_EQ(WriteJson(PathOf("p.json"), old), 0);
  const std::string before = Slurp(PathOf("p.json"));

  Json::Value big;
  // 64 KiB of text, sixteen times the 4096-byte file size limit the child sets below.
  big["Blob"] = std::string(64 * 1024, 'x');

  // The disk fills during the write: limit the file size below the document's.
  const pid_t child = ::fork();
  // The size limit and the ignored signal are set only in the forked child, so the test process
  // itself can still write freely.
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Without ignoring SIGXFSZ, passing RLIMIT_FSIZE would kill the child; with it ignored, the
    // write call fails and WriteJson can report the failure.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // _Exit skips the test framework's exit handlers in the child. Status 0 means WriteJson
    // returned -1, and 1 means it claimed success.
    std::_Exit(WriteJson(PathOf("p.json"), big) == -1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a short write must be reported";
  // The failed write must leave p.json byte for byte as before.
  EXPECT_EQ(Slurp(PathOf("p.json")), before);

  // The folder refuses new files (read-only): the write fails, the file stays.
  if (::geteuid() != 0) {
    ::chmod(dir_.c_str(), 0500);
    // Mode 0500 refuses a new temporary file in the folder, so the write fails before p.json is
    // touched. Root ignores this mode, hence the geteuid check around this half.
    EXPECT_EQ(WriteJson(PathOf("p.json"), big), -1);
    ::chmod(dir_.c_str(), 0700);
    EXPECT_EQ(Slurp(PathOf("p.json")), before);
  }
  // Only p.json remains: neither failure left a temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(JsonFileTest, FoldersPipesAndOversizedFilesReadAsNullWithoutWaitingOrAllocating) {
  // Opening a FIFO for reading blocks until a writer appears, so a read that did not check the
  // file type first would hang here.
  ASSERT_EQ(::mkfifo(PathOf("pipe.json").c_str(), 0600), 0);
  fs::create_directory(PathOf("folder.json"));
  // Sparse: a size far beyond any stored document, without using the disk.
  WriteBytes("huge.json", "");
  // 1 << 33 is 8 GiB; truncate extends the empty file sparsely, so a reader that allocated st_size
  // bytes up front would fail or use up memory.
  ASSERT_EQ(::truncate(PathOf("huge.json").c_str(), std::int64_t{1} << 33), 0);
  // kMaxStoredFileSize spaces plus the two brackets make valid JSON that is two bytes over the
  // size limit.
  WriteBytes("over.json", "[" + std::string(kMaxStoredFileSize, ' ') + "]");
  // dir_ is itself a folder, so five paths in all are checked.
  for (const std::string& path : {dir_, PathOf("folder.json"), PathOf("pipe.json"),
                                  PathOf("huge.json"), PathOf("over.json")}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(ReadJson(path).isNull());
    EXPECT_EQ(readjsonFile(path), "");
    // Starting from "x" shows that a failed ReadFileBytes clears its output instead of leaving the
    // old content.
    std::string bytes = "x";
    EXPECT_FALSE(ReadFileBytes(path, bytes));
    EXPECT_TRUE(bytes.empty());
  }
  // A regular file that reports no size (as /proc files do) is still read whole.
  std::string status;
  // stat reports size 0 for files under /proc, so reading must go on to the end of the file rather
  // than stop at the reported size.
  EXPECT_TRUE(ReadFileBytes("/proc/self/status", status));
  EXPECT_NE(status.find("Pid:"), std::string::npos);
}

TEST_F(JsonFileTest, LinksOutOfTheFolderAndSpecialFilesAreNeverWrittenThrough) {
  // A file outside the folder, and one in a folder below it.
  char outside[] = "/tmp/ruvemo-outside-XXXXXX";
  // A second temporary folder stands for a file outside the data folder; it is removed at the end
  // because TearDown clears only dir_.
  ASSERT_NE(::mkdtemp(outside), nullptr);
  const std::string victim = std::string(outside) + "/system.conf";
  std::ofstream(victim) << "keep";
  fs::create_directory(PathOf("sub"));
  WriteBytes("sub/inner.json", "{}");
  fs::create_symlink(victim, PathOf("out.json"));
  // This relative link leaves dir_ by .. and comes back into it through its own name, then into
  // sub, so its target still lies below the folder.
  fs::create_symlink("../" + fs::path(dir_).filename().string() + "/sub/inner.json",
                     PathOf("in.json"));
  // A dangling link: it names a file that does not exist.
  fs::create_symlink(PathOf("nothing.json"), PathOf("dangling.json"));
  ASSERT_EQ(::mkfifo(PathOf("pipe.json").c_str(), 0600), 0);

  Json::Value doc;
  doc["A"] = 1;
  // Out of the folder, or nowhere: the link itself is replaced.
  for (const char* name : {"out.json", "dangling.json"}) {
    SCOPED_TRACE(name);
    // For each of these links the write succeeds by putting a regular file where the link was.
    ASSERT_EQ(WriteJson(PathOf(name), doc), 0);
    EXPECT_FALSE(fs::is_symlink(PathOf(name)));
    EXPECT_EQ(ReadJson(PathOf(name)), doc);
  }
  // The outside file keeps its content and the dangling target is never created, so nothing was
  // written through either link.
  EXPECT_EQ(Slurp(victim), "keep");
  EXPECT_FALSE(fs::exists(PathOf("nothing.json")));
  // Below the folder: written through.
  ASSERT_EQ(WriteJson(PathOf("in.json"), doc), 0);
  // in.json is still a link after the write, and the new content shows up in sub/inner.json.
  EXPECT_TRUE(fs::is_symlink(PathOf("in.json")));
  EXPECT_EQ(ReadJson(PathOf("sub/inner.json")), doc);
  // A pipe stays a pipe.
  EXPECT_EQ(WriteJson(PathOf("pipe.json"), doc), -1);
  // The write returns -1 and the path is still a FIFO: no regular file replaces it.
  EXPECT_TRUE(fs::is_fifo(PathOf("pipe.json")));
  fs::remove_all(outside);
}

TEST_F(JsonFileTest, StoredDocumentsThatDoNotReadAreMovedAsideBeforeARewrite) {
  // Draining first discards set-aside records left by earlier tests, so each case below sees only
  // its own entry.
  TakeSetAsideFiles();
  int listened = 0;
  // The listener is process-wide state; it is reset to empty at the end because this lambda holds
  // a reference to a local.
  SetSetAsideListener([&] { ++listened; });
  WriteBytes("good.json", R"({"A": 1})");
  ASSERT_EQ(::mkfifo(PathOf("pipe.json").c_str(), 0600), 0);
  // This is valid JSON whose size exceeds kMaxStoredFileSize, so only its size makes it
  // unreadable.
  WriteBytes("over.json", "{\"A\": \"" + std::string(kMaxStoredFileSize, 'x') + "\"}");
  struct Case {
    const char* name;
    const char* bytes;  // nullptr: made above
    StoredRead result;
  };
  // A good object reads and a missing file reports kMissing, while truncated, empty, non-object,
  // pipe and oversized files are all set aside.
  const Case cases[] = {
      {"good.json", nullptr, StoredRead::kRead},
      {"missing.json", nullptr, StoredRead::kMissing},
      {"half.json", R"({"profilelist": [{"profilename": "a"}, {"profil)", StoredRead::kSetAside},
      {"empty.json", "", StoredRead::kSetAside},
      {"array.json", "[1, 2]", StoredRead::kSetAside},
      {"pipe.json", nullptr, StoredRead::kSetAside},
      {"over.json", nullptr, StoredRead::kSetAside},
  };
  size_t moved = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bytes != nullptr) WriteBytes(c.name, c.bytes);
    const std::string before = c.bytes != nullptr ? c.bytes : "";
    // Starting at 7 proves that ReadStoredDocument overwrites its output: the output must be null
    // for every result other than kRead.
    Json::Value doc(7);
    EXPECT_EQ(ReadStoredDocument(PathOf(c.name), doc), c.result);
    if (c.result == StoredRead::kRead) {
      EXPECT_EQ(doc["A"].asInt(), 1);
      continue;
    }
    EXPECT_TRUE(doc.isNull());
    // symlink_status also sees a dangling link or a pipe, so nothing at all may remain at the
    // path. A set-aside file has been renamed away, and a missing one never existed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(PathOf(c.name))));
    if (c.result != StoredRead::kSetAside) continue;
    ++moved;
    // Each set-aside case records exactly one move, and TakeSetAsideFiles returns that record and
    // clears it.
    const std::vector<SetAsideFile> files = TakeSetAsideFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].original, PathOf(c.name));
    // rfind at position 0 tests for a prefix: the aside name is the original path, then
    // ".unreadable-", then a suffix.
    EXPECT_EQ(files[0].aside.rfind(PathOf(c.name) + ".unreadable-", 0), 0u) << files[0].aside;
    // The moved file keeps its bytes unchanged.
    if (c.bytes != nullptr) EXPECT_EQ(Slurp(files[0].aside), before);
  }
  // The listener ran once for each moved file and not for the good or missing ones.
  EXPECT_EQ(listened, static_cast<int>(moved));
  // A second file of the same name on the same day keeps the first.
  WriteBytes("half.json", "{");
  // half.json was already set aside once in the loop; setting aside a new half.json must choose
  // another name, so both aside files exist afterwards.
  ASSERT_EQ(SetAsideUnreadableFile(PathOf("half.json")).empty(), false);
  EXPECT_EQ(TakeSetAsideFiles().size(), 1u);
  size_t asides = 0;
  for (const auto& e : fs::directory_iterator(dir_))
    asides += e.path().filename().string().rfind("half.json.unreadable-", 0) == 0;
  EXPECT_EQ(asides, 2u);
  SetSetAsideListener({});
}

// A source must exist as a regular file, either directly or through a link, while a target may
// also be missing. Pipes, links to pipes, devices and folders are refused in either role.
TEST_F(JsonFileTest, OnlyRegularFilesAreExchanged) {
  WriteBytes("file.json", "{}");
  ASSERT_EQ(::mkfifo(PathOf("pipe.json").c_str(), 0600), 0);
  fs::create_symlink(PathOf("pipe.json"), PathOf("to-pipe.json"));
  fs::create_symlink(PathOf("file.json"), PathOf("to-file.json"));
  struct Case {
    std::string path;
    bool source;
    bool usable;
  };
  const Case cases[] = {
      {PathOf("file.json"), true, true},    {PathOf("file.json"), false, true},
      {PathOf("to-file.json"), true, true}, {PathOf("new.json"), false, true},
      {PathOf("new.json"), true, false},    {PathOf("pipe.json"), true, false},
      {PathOf("pipe.json"), false, false},  {PathOf("to-pipe.json"), false, false},
      {"/dev/null", false, false},          {dir_, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.source ? " as source" : " as target"));
    const std::string problem = ExchangeFileProblem(c.path, c.source);
    EXPECT_EQ(problem.empty(), c.usable) << problem;
    // Every refusal message begins with the path it concerns.
    if (!c.usable) EXPECT_EQ(problem.rfind(c.path, 0), 0u) << problem;
  }
}

TEST_F(JsonFileTest, TargetsWithTheLongestAllowedNameCanBeWritten) {
  // 250 + 5 = 255 bytes, the usual Linux file name limit, so the write succeeds only if its
  // temporary name does not grow with the target's name.
  const std::string name = std::string(250, 'n') + ".json";
  ASSERT_EQ(name.size(), 255u);
  Json::Value doc;
  doc["A"] = 1;
  ASSERT_EQ(WriteJson(PathOf(name), doc), 0);
  EXPECT_EQ(ReadJson(PathOf(name)), doc);
  // WriteFileAtomic takes raw bytes; the explicit length 9 keeps the zero byte inside them.
  EXPECT_EQ(WriteFileAtomic(PathOf(name), std::string_view("raw\0bytes", 9)), 0);
  EXPECT_EQ(Slurp(PathOf(name)), std::string("raw\0bytes", 9));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(JsonFileTest, StaleTemporaryFilesOfGoneWritersGoOnTheNextWrite) {
  // A child that exits at once and is reaped leaves a pid that no running process holds while the
  // test runs.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) std::_Exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string gone = std::to_string(child);
  const std::string self = std::to_string(::getpid());
  // The parent of the test process runs for the whole test, so its pid stands for a live writer.
  const std::string running = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool removed;
  } cases[] = {
      {".ruvemo-" + gone + "-3.tmp", true},
      {"p.Json.tmp-" + gone + "-1", true},  // names of earlier versions
      {"macro.config.tmp-" + gone + "-12", true},
      {"main.ini.tmp-" + gone, true},
      {".ruvemo-" + self + "-1.tmp", false},  // this process may be writing it
      {".ruvemo-" + running + "-1.tmp", false},
      {"notes.txt.tmp-" + gone + "-1", false},  // not a file of this program
      {".ruvemo-" + gone + "-3.tmpx", false},
      {".ruvemo-x-3.tmp", false},
      {"p.Json", false},
  };
  // Every candidate gets the same content, so only its name decides whether the next write removes
  // it.
  for (const auto& c : cases) WriteBytes(c.name, "{}");
  // A running process whose pid an old writer had: left for a day, then removed.
  WriteBytes(".ruvemo-" + running + "-9.tmp", "{}");
  // Access and modification times two days back make this file older than the one day a live pid
  // is given.
  const timeval old[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
  ASSERT_EQ(::utimes(PathOf(".ruvemo-" + running + "-9.tmp").c_str(), old), 0);

  // Writing any file in the folder triggers the removal of the stale temporary files above.
  ASSERT_EQ(WriteJson(PathOf("other.json"), Json::Value(1)), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(PathOf(c.name)), !c.removed);
  }
  EXPECT_FALSE(fs::exists(PathOf(".ruvemo-" + running + "-9.tmp")));
}

// Whitespace alone, including tabs and line ends, counts as blank, and the wide and UTF-8
// overloads must agree on every case.
TEST(JsonHelpers, IsBlank) {
  struct Case {
    const wchar_t* text;
    bool blank;
  } cases[] = {{L"", true}, {L"    ", true}, {L" \t\r\n ", true}, {L"  a  ", false}, {L"a", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8FromWide(c.text));
    EXPECT_EQ(IsBlank(std::wstring_view(c.text)), c.blank);
    EXPECT_EQ(IsBlank(std::string_view(Utf8FromWide(c.text))), c.blank);
  }
}

TEST(JsonHelpers, TimestampIdHasTheIdentifierFormat) {
  // The id is seven groups of digits, year through milliseconds, joined by underscores; month and
  // hour are also range-checked.
  const std::string id = MakeTimestampId();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      id, m, std::regex(R"((\d{4})_(\d{2})_(\d{2})_(\d{2})_(\d{2})_(\d{2})_(\d{3}))")))
      << id;
  EXPECT_GE(std::stoi(m[2]), 1);
  EXPECT_LE(std::stoi(m[2]), 12);
  EXPECT_LE(std::stoi(m[4]), 23);
}

TEST(JsonHelpers, WideAndUtf8RoundTrip) {
  // Mixes CJK, Latin, a Latin-1 letter and a character outside the Basic Multilingual Plane, which
  // needs four UTF-8 bytes.
  const std::wstring text = L"配置 Profile é \U0001F3AE";
  const std::string utf8 = Utf8FromWide(text);
  EXPECT_EQ(utf8, "配置 Profile é \xF0\x9F\x8E\xAE");
  // The round trip must give back the exact text. The broken-input literal below is split after
  // \xC3 because a hex escape would otherwise also take in the following b.
  EXPECT_EQ(WideFromUtf8(utf8), text);
  // Broken sequences do not swallow the text after them.
  EXPECT_EQ(WideFromUtf8("a\xC3"
                         "b\xF0\x9F"),
            std::wstring(L"a\uFFFDb\uFFFD\uFFFD"));
  // ED A0 80 is the three-byte form of a UTF-16 surrogate, which UTF-8 does not allow, so each of
  // its bytes becomes one replacement character.
  EXPECT_EQ(WideFromUtf8("\xED\xA0\x80"), std::wstring(L"\uFFFD\uFFFD\uFFFD"));
}

}  // namespace
