/*
 * Reads and writes the program's files on a POSIX file system. Reads go through ReadFileBytes,
 * which accepts only regular files up to a size limit. ReadJson and ReadStoredDocument parse on
 * top of it; the latter moves a document that is not a JSON object aside and records it for
 * TakeSetAsideFiles and the listener. Writes go through WriteFileAtomic, which writes a temporary
 * file in the target's folder, syncs it, renames it over the target, then syncs the folder; stale
 * temporary files of gone processes are removed first. An optional step hook runs between the
 * stages of each write, rename and removal, and the UTF-8 and wide conversions replace bad input
 * with U+FFFD.
 */
#include "profiles/json_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

#include "platform/debug_output.h"

namespace {

// Set by SetFileStepHook. Step loads it each time, so a hook set meanwhile applies from the next
// step on.
std::atomic<FileStepHook> stepHook{nullptr};

void Step() {
  if (const FileStepHook hook = stepHook.load(std::memory_order_relaxed)) hook();
}

// Loops because write may take fewer bytes than asked. An interrupted call is retried; any other
// error returns false with errno from write.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Returns the folder part without its trailing slash: "a/b.json" gives "a", "/b.json" gives "/",
// and "b.json" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a write to path replaces: path itself, or for a symbolic link the
// file it leads to when that lies in the link's folder or below it. A link
// that leads elsewhere, or to nothing, is replaced itself.
std::string WriteTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  char folder[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr ||
      ::realpath(FolderOf(path).c_str(), folder) == nullptr)
    return path;
  std::string root = folder;
  if (root.back() != '/') root += '/';
  // Compares canonical paths: a resolved target that starts with the folder's canonical path plus
  // '/' lies inside it, as /x/p/sub/f does for folder /x/p.
  if (std::string_view(resolved).substr(0, root.size()) == root) return resolved;
  DebugOutputF("WriteFileAtomic: %s leads to %s, outside its folder; the link is replaced",
               path.c_str(), resolved);
  return path;
}

constexpr char kTempPrefix[] = ".ruvemo-";
constexpr char kTempSuffix[] = ".tmp";

// O_EXCL makes sure the file is new. A name already taken moves on to the next counter value, for
// up to 100 tries, and any other open error returns -1 at once. The pid in the name lets
// StaleTemporaryFiles tell whose file it was. Mode 0666 is narrowed by the umask.
int OpenTemporaryIn(const std::string& folder, std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = folder + "/" + kTempPrefix + std::to_string(::getpid()) + "-" +
               std::to_string(counter.fetch_add(1)) + kTempSuffix;
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Reads decimal digits at text[pos...] into value; pos moves past them.
bool ReadNumber(std::string_view text, size_t& pos, long& value) {
  // At most ten digits are taken. A longer run fails because the final check then sees another
  // digit, and a run of no digits fails too.
  const size_t begin = pos;
  value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - begin < 10)
    value = value * 10 + (text[pos++] - '0');
  return pos > begin && (pos == text.size() || text[pos] < '0' || text[pos] > '9');
}

// The writer's pid when name is one of this program's temporary file names,
// else 0.
long TemporaryFileOwner(std::string_view name) {
  long pid = 0, n = 0;
  size_t pos = 0;
  const std::string_view prefix = kTempPrefix, suffix = kTempSuffix;
  // The current form is prefix, pid, '-', counter and suffix with nothing else, so
  // ".ruvemo-412-7.tmp" gives 412.
  if (name.substr(0, prefix.size()) == prefix) {
    pos = prefix.size();
    if (ReadNumber(name, pos, pid) && pos < name.size() && name[pos] == '-' &&
        ReadNumber(name, ++pos, n) && name.substr(pos) == suffix)
      return pid;
    return 0;
  }
  // Earlier versions: "<file>.tmp-<pid>-<n>" beside the target, and
  // "main.ini.tmp-<pid>". Only beside the kinds of file this program stores,
  // so that a like-named file of another program is not taken for one.
  const size_t mark = name.rfind(".tmp-");
  // A mark at 0 means there is no stored file name before the marker.
  if (mark == std::string_view::npos || mark == 0) return 0;
  const std::string_view stored = name.substr(0, mark);
  bool known = false;
  for (const std::string_view ext : {".Json", ".json", ".ini", ".config", ".mac", ".Shoot"})
    known =
        known || (stored.size() > ext.size() && stored.substr(stored.size() - ext.size()) == ext);
  if (!known) return 0;
  pos = mark + 5;
  if (!ReadNumber(name, pos, pid)) return 0;
  // A pid with no counter after it is accepted only for main.ini.
  if (pos == name.size()) return name.substr(0, mark) == "main.ini" ? pid : 0;
  if (name[pos] != '-' || !ReadNumber(name, ++pos, n) || pos != name.size()) return 0;
  return pid;
}

// Never takes the own process or a non-positive pid as gone. kill with signal 0 only probes: ESRCH
// means no such process. Success or EPERM means the pid is in use, and then the file counts as
// stale only when it is unchanged for more than a day.
bool WriterIsGone(long pid, const struct stat& st) {
  if (pid <= 0 || pid == ::getpid()) return false;
  if (pid > INT_MAX) return true;  // no process has such a pid
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  // The pid belongs to another process now: no write takes a day.
  return std::time(nullptr) - st.st_mtime > 24 * 60 * 60;
}

// Errors are ignored: the rename or unlink has already happened, and syncing the folder only makes
// it durable.
void FlushFolder(const std::string& folder) {
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

// Encodes one code point in 1 to 4 bytes; callers pass no surrogates and nothing above 0x10FFFF.
// For example, U+00E9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

template <typename Char>
bool IsSpaceChar(Char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

template <typename View>
bool IsBlankView(View text) {
  for (auto c : text)
    if (!IsSpaceChar(c)) return false;
  return true;
}

}  // namespace

// out is cleared first and filled only on success. On false, errno tells why: EISDIR or EINVAL for
// a file that is not regular, EFBIG beyond maxSize, ENOMEM when the buffer cannot be allocated.
bool ReadFileBytes(const std::string& path, std::string& out, size_t maxSize) {
  out.clear();
  // Non-blocking, so that a pipe without a writer is refused instead of waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno says why
  } else if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  } else if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxSize) {
    errno = EFBIG;
  } else {
    try {
      // One byte more than the size, to see a file that grew meanwhile.
      std::string buffer(static_cast<size_t>(st.st_size) + 1, '\0');
      size_t done = 0;
      for (;;) {
        const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          // n == 0 is the end of the file. A read error, including EAGAIN from the non-blocking
          // open, leaves ok false.
          ok = n == 0;
          break;
        }
        done += static_cast<size_t>(n);
        // A full buffer means the file may be longer than stat said, so the buffer grows, but
        // never past maxSize + 1. Filling maxSize + 1 bytes means the limit is exceeded. With
        // maxSize 100 and st_size 10, the sizes are 11, 22, 44, 88, then 101; filling 101 ends
        // with EFBIG.
        if (done == buffer.size()) {
          if (buffer.size() > maxSize) {
            errno = EFBIG;
            break;
          }
          buffer.resize(std::min(buffer.size() * 2, maxSize + 1));
        }
      }
      if (ok) {
        buffer.resize(done);
        out = std::move(buffer);
      }
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      ok = false;
    }
  }
  // close can change errno, so the read's errno is kept across it.
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

// Gives an empty string for a file that does not read. The text is cut at the first NUL byte, so a
// file that starts with NUL also reads as empty.
std::string readjsonFile(const std::string& path) {
  errno = 0;
  std::string buffer;
  const bool read = ReadFileBytes(path, buffer);
  DebugOutputF("readjsonFile 错误吗：：%d\n", read ? 0 : errno);
  if (!read) return {};
  const size_t zero = buffer.find('\0');
  if (zero != std::string::npos) buffer.resize(zero);
  return buffer;
}

// Returns a null value for a missing, empty, unreadable or unparsable file, so callers cannot tell
// these cases apart. Unlike ReadStoredDocument, it accepts any JSON type at the top and moves
// nothing aside.
Json::Value ReadJson(const std::string& path) {
  // The reader throws on nesting deeper than it allows, and any step may run
  // out of memory; such a file is as unusable as any other unparsable one.
  try {
    const std::string text = readjsonFile(path);
    if (text.empty()) {
      DebugOutput(path);
      return Json::Value();
    }
    Json::Value root;
    Json::Reader reader;
    if (!reader.parse(text, root, true)) return Json::Value();
    return root;
  } catch (const std::exception&) {
    return Json::Value();
  }
}

// toStyledString may throw bad_alloc, which is reported like a failed write: -1 with errno ENOMEM.
int WriteJson(const std::string& path, const Json::Value& value) {
  try {
    return WriteFileAtomic(path, value.toStyledString() + "\n");
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return -1;
  }
}

// Replaces the target in one rename, so a reader sees either the old or the new content, never a
// partial file. Returns 0, or -1 with errno set.
int WriteFileAtomic(const std::string& path, std::string_view bytes) {
  const std::string target = WriteTarget(path);
  const std::string folder = FolderOf(target);
  struct stat existing {};
  const bool exists = ::lstat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
    // A pipe or device node would be replaced by a regular file.
    DebugOutputF("WriteFileAtomic: %s is not a regular file; not written", target.c_str());
    errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // Cleans the folder before adding a temporary file of its own.
  RemoveStaleTemporaryFiles(folder);

  std::string tempPath;
  const int fd = OpenTemporaryIn(folder, tempPath);
  if (fd < 0) {
    const int error = errno;
    DebugOutputF("WriteFileAtomic: cannot create a file in %s (errno %d)", folder.c_str(), error);
    errno = error;
    return -1;
  }
  Step();

  // Keeps the permission bits of an existing regular target. A new file keeps the umask-narrowed
  // mode from OpenTemporaryIn.
  if (exists && S_ISREG(existing.st_mode)) ::fchmod(fd, existing.st_mode & 07777);

  bool ok = WriteAll(fd, bytes.data(), bytes.size());
  // error holds the first failure's errno, because the later close, unlink and logging calls may
  // overwrite errno.
  int error = errno;
  if (ok) Step();
  // The data is synced before the rename, so the target's name never points at content that is not
  // yet on disk.
  if (ok && ::fsync(fd) != 0) ok = false, error = errno;
  if (::close(fd) != 0 && ok) ok = false, error = errno;
  if (ok) Step();
  // On any failure the temporary file is unlinked and the target stays as it was.
  if (ok && ::rename(tempPath.c_str(), target.c_str()) != 0) ok = false, error = errno;
  if (!ok) {
    DebugOutputF("WriteFileAtomic: %s not written (errno %d)", target.c_str(), error);
    ::unlink(tempPath.c_str());
    errno = error;
    return -1;
  }
  Step();
  // Make the rename itself durable.
  FlushFolder(folder);
  Step();
  return 0;
}

// Lists the names, not the paths, of the temporary files in folder whose writer is gone. Only
// regular files count, entries are examined without following links, and errno is restored after
// the listing.
std::vector<std::string> StaleTemporaryFiles(const std::string& folder) {
  std::vector<std::string> stale;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return stale;
  const int error = errno;
  while (const dirent* entry = ::readdir(dir)) {
    const long pid = TemporaryFileOwner(entry->d_name);
    if (pid <= 0) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    if (WriterIsGone(pid, st)) stale.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  errno = error;
  return stale;
}

// Deletes what StaleTemporaryFiles finds and ignores failures. errno is restored, so a caller that
// reads it afterwards sees its own error.
void RemoveStaleTemporaryFiles(const std::string& folder) {
  const int error = errno;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (const std::string& name : StaleTemporaryFiles(folder)) ::unlink((prefix + name).c_str());
  errno = error;
}

// A missing file counts as removed. The step hook runs before and after the unlink.
bool RemoveFile(const std::string& path) {
  Step();
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    const int error = errno;
    DebugOutputF("RemoveFile: %s not removed (errno %d)", path.c_str(), error);
    errno = error;
    return false;
  }
  Step();
  FlushFolder(FolderOf(path));
  return true;
}

// Flushes the destination's folder after the rename, with the step hook on either side.
bool RenameFile(const std::string& from, const std::string& to) {
  Step();
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    DebugOutputF("RenameFile: %s not renamed to %s (errno %d)", from.c_str(), to.c_str(), error);
    errno = error;
    return false;
  }
  Step();
  FlushFolder(FolderOf(to));
  return true;
}

// Returns empty when path is fit for an exchange: a source must exist as a regular file, while a
// destination may also be missing. stat follows links, so a link to a regular file passes.
std::string ExchangeFileProblem(const std::string& path, bool isSource) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (!isSource && errno == ENOENT) return {};
    return FileErrorText(path, errno);
  }
  if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
  return {};
}

// ---------------------------------------------------------------------------
// Stored documents that do not read

namespace {

// One state shared by all threads; the mutex guards both files and listener.
struct SetAsideState {
  std::mutex mutex;
  std::vector<SetAsideFile> files;
  std::function<void()> listener;
};

SetAsideState& SetAside() {
  static SetAsideState state;
  return state;
}

constexpr size_t kMaxSetAsideNotices = 64;

// Reasons a read fails that say nothing about the file.
bool PassingReadError(int error) {
  return error == ENOMEM || error == EMFILE || error == ENFILE || error == EINTR ||
         error == EAGAIN || error == EIO;
}

// Gives local time to the second for the aside name. Two set-asides of one path within the same
// second are kept apart by the counter in SetAsideUnreadableFile.
std::string AsideStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
  return text;
}

}  // namespace

// kRead leaves an object in doc. kMissing covers a missing file or a path through a non-folder.
// kFailed covers a passing error or a failed move, and the file stays in place. kSetAside means a
// broken, empty or non-object file was moved aside. In every case but kRead, doc is null.
StoredRead ReadStoredDocument(const std::string& path, Json::Value& doc) {
  doc = Json::Value();
  std::string bytes;
  errno = 0;
  std::string reason;
  if (!ReadFileBytes(path, bytes)) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return StoredRead::kMissing;
    if (PassingReadError(error)) {
      DebugOutputF("%s not read (errno %d); left as it is", path.c_str(), error);
      errno = error;
      return StoredRead::kFailed;
    }
    reason = std::strerror(error);
  } else {
    try {
      Json::Value parsed;
      // Text after a NUL byte is ignored, as in readjsonFile; without a NUL the whole text is
      // parsed.
      if (Json::Reader().parse(bytes.substr(0, bytes.find('\0')), parsed, true) &&
          parsed.isObject()) {
        doc = std::move(parsed);
        return StoredRead::kRead;
      }
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      return StoredRead::kFailed;
    } catch (const std::exception&) {
      // too deeply nested: as unreadable as any other broken document
    }
    reason = bytes.empty() ? "empty" : "not a JSON object";
  }
  DebugOutputF("%s does not read as a document (%s)", path.c_str(), reason.c_str());
  if (SetAsideUnreadableFile(path).empty()) return StoredRead::kFailed;
  return StoredRead::kSetAside;
}

// Tries the stem, then stem-2 up to stem-1000, and takes the first name that lstat reports as
// missing; any other lstat result moves on to the next name. After stem-1000 it gives up with
// EEXIST.
std::string SetAsideUnreadableFile(const std::string& path) {
  const std::string stem = path + ".unreadable-" + AsideStamp();
  std::string aside = stem;
  for (int n = 2;; ++n) {
    struct stat st {};
    if (::lstat(aside.c_str(), &st) != 0 && errno == ENOENT) break;
    if (n > 1000) {
      errno = EEXIST;
      return {};
    }
    aside = stem + "-" + std::to_string(n);
  }
  if (!RenameFile(path, aside)) {
    const int error = errno;
    DebugOutputF("%s could not be moved aside (errno %d); it is left as it is", path.c_str(),
                 error);
    errno = error;
    return {};
  }
  DebugOutputF("%s could not be read and was moved to %s", path.c_str(), aside.c_str());
  // The listener is copied under the lock and called only after the lock is released, so it may
  // call TakeSetAsideFiles without a deadlock.
  std::function<void()> listener;
  {
    SetAsideState& state = SetAside();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Kept for one message: a program that never asks keeps only the first.
    if (state.files.size() < kMaxSetAsideNotices) state.files.push_back({path, aside});
    listener = state.listener;
  }
  if (listener) listener();
  return aside;
}

// Returns the recorded set-asides and empties the list, so each one is reported once.
std::vector<SetAsideFile> TakeSetAsideFiles() {
  SetAsideState& state = SetAside();
  std::lock_guard<std::mutex> lock(state.mutex);
  return std::exchange(state.files, {});
}

void SetSetAsideListener(std::function<void()> listener) {
  SetAsideState& state = SetAside();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.listener = std::move(listener);
}

std::string FileErrorText(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

void SetFileStepHook(FileStepHook hook) { stepHook.store(hook, std::memory_order_relaxed); }

// All fields but the year are zero-padded and the milliseconds have three digits, so ids with
// four-digit years sort as text in time order.
std::string MakeTimestampId() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%d_%02d_%02d_%02d_%02d_%02d_%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(millis));
  return text;
}

// Where wchar_t is 2 bytes, a high surrogate followed by a low one becomes one code point: 0xD83D
// 0xDE00 gives 0x1F600. A lone surrogate, or a value above 0x10FFFF, becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
        const char32_t low = static_cast<char32_t>(text[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    if (IsSurrogate(c) || c > 0x10FFFF) c = kReplacement;
    AppendUtf8(out, c);
  }
  return out;
}

// Decodes each sequence by its lead byte. A bad lead, a cut-off or broken sequence, an overlong
// form, a surrogate or a value above 0x10FFFF gives one U+FFFD, and decoding resumes at the next
// byte. For example, C0 80 is overlong and gives U+FFFD, and the lone 0x80 that follows gives a
// second one.
std::wstring WideFromUtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      length = 1, c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, c = lead & 0x07, minimum = 0x10000;
    }
    bool valid = length > 0 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      c = (c << 6) | (next & 0x3F);
    }
    if (valid && (c < minimum || c > 0x10FFFF || IsSurrogate(c))) valid = false;
    if (!valid) {
      out += static_cast<wchar_t>(kReplacement);
      ++i;  // resynchronise on the next byte
      continue;
    }
    // Where wchar_t is 16 bits, code points above U+FFFF are stored as a surrogate pair.
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        i += length;
        continue;
      }
    }
    out += static_cast<wchar_t>(c);
    i += length;
  }
  return out;
}

// An empty text also counts as blank.
bool IsBlank(std::wstring_view text) { return IsBlankView(text); }
bool IsBlank(std::string_view text) { return IsBlankView(text); }
