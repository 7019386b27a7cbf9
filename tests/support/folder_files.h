#pragma once
// The files of a folder with their bytes, for tests that check that
// something left every stored file as it was.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

// Every regular file under `folder`, by its path relative to the folder.
using FolderFiles = std::map<std::string, std::string>;

inline FolderFiles ReadFolderFiles(const std::string& folder) {
  FolderFiles files;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[std::filesystem::relative(entry.path(), folder).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// The files that were added, removed or changed from `before` to `after`, one
// a line; empty when every file is as it was, byte for byte.
inline std::string FolderDifference(const FolderFiles& before, const FolderFiles& after) {
  std::ostringstream out;
  for (const auto& [name, bytes] : before) {
    const auto it = after.find(name);
    if (it == after.end())
      out << "removed " << name << "\n";
    else if (it->second != bytes)
      out << "changed " << name << "\n";
  }
  for (const auto& [name, bytes] : after)
    if (before.count(name) == 0) out << "added " << name << "\n";
  return out.str();
}
