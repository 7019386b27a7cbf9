#pragma once
// The file helpers every stored JSON document goes through, the identifier
// maker for profiles and macros, and the text conversions at the file boundary.
// A missing or broken file reads as a null document; a write replaces the file
// whole and never leaves a half-written one behind.

#include <json/json.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Stored documents are kilobytes; a larger file is not one of them and is
// refused before anything is allocated for it.
inline constexpr size_t kMaxStoredFileSize = 4 * 1024 * 1024;

// The whole content of a regular file of at most maxSize bytes. False (and out
// empty) for anything else: a missing or unreadable file, a folder, a device
// or pipe (never waited on), a larger file, or a failed allocation.
bool ReadFileBytes(const std::string& path, std::string& out, size_t maxSize = kMaxStoredFileSize);

// The whole file's bytes up to the first zero byte, or empty text when the
// file cannot be read completely (see ReadFileBytes).
std::string readjsonFile(const std::string& path);

// The parsed document, or a null value when the file is missing, empty or broken.
Json::Value ReadJson(const std::string& path);

// Writes value.toStyledString() and an end of line through WriteFileAtomic.
// Returns 0 when the file was written, -1 when it was not (errno says why).
int WriteJson(const std::string& path, const Json::Value& value);

// How a stored document that is about to be rewritten read.
enum class StoredRead {
  kRead,      // the file is a JSON object, now in doc
  kMissing,   // there is no file; doc is null
  kSetAside,  // the file was there but did not read as a JSON object (damaged,
              // truncated, over the size cap, not a regular file); it was
              // moved aside (SetAsideUnreadableFile) and doc is null
  kFailed,    // the file could not be read for a passing reason (memory,
              // file handles, an I/O error) or could not be moved aside;
              // doc is null, errno says why, and nothing may be written there
};

// Reads a stored document (profile, profile list, macro index, shooting
// file) before a change that writes the file anew, so that a file that does
// not read is never overwritten: it is moved aside first.
StoredRead ReadStoredDocument(const std::string& path, Json::Value& doc);

// Moves the file (or whatever is) at path to "<path>.unreadable-<date>"
// (local date and time, "-2", "-3" ... when that name is taken) in the same
// folder, says so in the debug output and keeps it for
// TakeSetAsideFiles(). Returns the new path, empty when nothing could be
// moved (errno says why).
std::string SetAsideUnreadableFile(const std::string& path);

struct SetAsideFile {
  std::string original;  // the path the file had
  std::string aside;     // where it is now
};
// The files moved aside since the last call, oldest first (at most the
// first 64); the list is emptied.
std::vector<SetAsideFile> TakeSetAsideFiles();
// Called after every file moved aside, on the thread that moved it (the
// main window queues one message for any number of them). An empty function
// removes the listener.
void SetSetAsideListener(std::function<void()> listener);

// Replaces the file at path whole with bytes. The bytes go to a temporary
// file ".ruvemo-<pid>-<n>.tmp" in the same folder (a short name, so a target
// name of any allowed length works), which is flushed and then renamed over
// the target; the folder is flushed after the rename. A failed write leaves
// the previous file as it was. A symbolic link is written through only when
// the file it leads to lies in the link's own folder or below it; a link
// that leads anywhere else (or nowhere) is itself replaced by the new file,
// so a file outside the folder is never written. An existing path that is
// neither a regular file nor a link (a pipe, a device node, a socket) is
// refused with EINVAL and stays as it is. An existing file keeps its mode.
// Before writing, temporary files that a process which no longer runs left
// in that folder are removed (see RemoveStaleTemporaryFiles). Returns 0 when
// written, -1 when not (errno says why).
int WriteFileAtomic(const std::string& path, std::string_view bytes);

// A file the user picked to import from (isSource) or to export to. Empty
// when it is a regular file (through a link, too) or, for an export, when
// there is nothing at path yet; otherwise why it cannot be used:
// "<path>: not a regular file" for a pipe, a device node, a folder or a
// socket, or the reason it could not be looked at.
std::string ExchangeFileProblem(const std::string& path, bool isSource);

// Removes the temporary files of this program in folder whose writer is gone:
// names ".ruvemo-<pid>-<n>.tmp" (and "<file>.tmp-<pid>-<n>",
// "main.ini.tmp-<pid>" of earlier versions) where no process <pid> exists, or
// that are older than a day (the pid was reused). Temporary files of this
// process and of running processes are left alone.
void RemoveStaleTemporaryFiles(const std::string& folder);
// The names of the temporary files RemoveStaleTemporaryFiles would remove from
// folder, without removing them.
std::vector<std::string> StaleTemporaryFiles(const std::string& folder);

// Removes the file at path. True when it is gone afterwards (also when it was
// not there); false with errno set when it could not be removed.
bool RemoveFile(const std::string& path);

// Renames from over to (same folder) and flushes the folder. False with errno
// set when the rename failed.
bool RenameFile(const std::string& from, const std::string& to);

// "<path>: <reason of errno>", for messages about a failed read or write.
std::string FileErrorText(const std::string& path, int error);

// For crash tests: a function called at every step of WriteFileAtomic,
// RemoveFile and RenameFile (temporary file made, bytes written, flushed,
// renamed, folder flushed; before and after a removal or rename). nullptr
// (the default) calls nothing.
using FileStepHook = void (*)();
void SetFileStepHook(FileStepHook hook);

// Local time as "%d_%02d_%02d_%02d_%02d_%02d_%03d" (year, month, day, hour,
// minute, second, millisecond), e.g. 2024_10_10_08_54_17_123.
std::string MakeTimestampId();

// UTF-8 <-> the program's wide text. Malformed input becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);
std::wstring WideFromUtf8(std::string_view text);

// True when the text is empty after trimming white space at both ends.
bool IsBlank(std::wstring_view text);
bool IsBlank(std::string_view text);
