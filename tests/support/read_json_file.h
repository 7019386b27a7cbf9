#pragma once
// The JSON document of a file as a test reads it back: null when the file is
// missing or does not parse.

#include <json/json.h>

#include <fstream>
#include <iterator>
#include <string>

inline Json::Value ReadJsonFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Json::Value v;
  Json::Reader().parse(std::string(std::istreambuf_iterator<char>(in), {}), v);
  return v;
}
