#pragma once
// A JSON state file of the library: read once, changed only by a set, and
// replaced whole (temporary file, then rename) so that a failed write leaves
// the previous file.

#include <json/json.h>

#include <string>

class CStateFile {
 public:
  explicit CStateFile(std::string path) : path_(std::move(path)) {}

  // Reads the file. A missing file gives an empty object (Missing() true); a
  // file that is not a JSON object gives an empty object too (Unreadable()
  // true) and stays as it is until the next Commit.
  void Load();

  const std::string& Path() const { return path_; }
  const Json::Value& Doc() const { return doc_; }
  bool Missing() const { return missing_; }
  bool Unreadable() const { return unreadable_; }

  // Replaces the document in memory only (the owner's defaults filled in);
  // the file is not touched.
  void Replace(Json::Value doc) { doc_ = std::move(doc); }

  // Writes doc as the file's new content (its folder made when missing) and
  // keeps it. False when it could not be written: the file and Doc() stay as
  // they were.
  bool Commit(const Json::Value& doc);

 private:
  std::string path_;
  Json::Value doc_{Json::objectValue};
  bool missing_ = true;
  bool unreadable_ = false;
};
