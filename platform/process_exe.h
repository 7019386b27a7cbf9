#pragma once
// The executables of this user's processes, from /proc.

#include <string>

// The path of the process's executable without the kernel's " (deleted)";
// empty for a kernel thread, a process gone or one of another user.
std::string ProcessExePath(int pid);

// The file name of ProcessExePath(pid).
std::string ProcessExeName(int pid);

// The last part of a path.
std::string PathFileName(const std::string& path);
