/*
 * Reads and writes the small settings files kept beside the profiles: lighting-name lists,
 * colour-picker options, the last update date, INI keys such as the skin picture, the language
 * list and the music styles. JSON files go through ReadJson, WriteJson and the JMember/JSetMember
 * helpers. INI files are split into lines, scanned section by section and, when written, rebuilt
 * in full and written with WriteFileAtomic. Colour options and audio files use a user copy that is
 * seeded from a shipped copy when it lacks its top-level object.
 */
#include "profiles/small_config.h"

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "platform/debug_output.h"
#include "profiles/data_folders.h"
#include "profiles/json_access.h"
#include "profiles/json_file.h"

namespace {

// Turns a JSON value read with JString into a wide string by decoding it as UTF-8.
std::wstring Text(const Json::Value& v) { return WideFromUtf8(JString(v)); }

// A document counts as colour options only when "coloroptioninfo" is an object; ReadColourOptions
// and LoadUserColourOptions both rely on this test.
bool IsColourDocument(const Json::Value& doc) { return JMember(doc, "coloroptioninfo").isObject(); }

}  // namespace

void ReadMacroNameList(const std::string& indexPath, LightingNames& names) {
  const Json::Value doc = ReadJson(indexPath);
  const Json::Value& info = JMember(doc, "MacroInfo");
  // The list is cleared before the loop whether or not the file has "MacroInfo".
  names.macroNames.clear();
  for (Json::ArrayIndex i = 0; i < JSize(info); ++i)
    names.macroNames.push_back(Text(JMember(info[i], "MacroName")));
}

void ReadDefaultLightNames(const std::string& path, int k, LightingNames& names) {
  // A negative table index returns before the file is read, so every list keeps its old contents.
  if (k < 0) return;
  const Json::Value doc = ReadJson(path);
  const Json::Value& modes =
      JElement(JMember(doc, "DefaultLightName"), static_cast<Json::ArrayIndex>(k));
  // The three mode lists are cleared and filled together, so they stay parallel and of equal
  // length; when "DefaultLightName" has no element k they are left untouched.
  if (!modes.isNull()) {
    names.modeNames.clear();
    names.modeVisible.clear();
    names.modeValues.clear();
    for (Json::ArrayIndex i = 0; i < JSize(modes); ++i) {
      names.modeNames.push_back(Text(JMember(modes[i], "LightName")));
      names.modeVisible.push_back(JBool(JMember(modes[i], "visible")));
      names.modeValues.push_back(JInt(JMember(modes[i], "value")));
    }
  }
  const Json::Value& areas =
      JElement(JMember(doc, "AreaLightName"), static_cast<Json::ArrayIndex>(k));
  // The area list is handled on its own, so a file may replace the mode lists but not the area
  // list, or the other way round.
  if (!areas.isNull()) {
    names.areaNames.clear();
    for (Json::ArrayIndex i = 0; i < JSize(areas); ++i)
      names.areaNames.push_back(Text(JMember(areas[i], "LightName")));
  }
}

void ReadCustomEffectNames(const std::string& path, int k, LightingNames& names) {
  if (k < 0) return;
  const Json::Value doc = ReadJson(path);
  const Json::Value& effects =
      JElement(JMember(doc, "LightInfo"), static_cast<Json::ArrayIndex>(k));
  // A missing "LightInfo"[k] returns before clearing, so the old custom names stay.
  if (effects.isNull()) return;
  names.customEffectNames.clear();
  for (Json::ArrayIndex i = 0; i < JSize(effects); ++i)
    names.customEffectNames.push_back(Text(JMember(effects[i], "LightName")));
}

void RefreshLightingNames(const std::string& userDeviceFolder, const std::string& defaultDataFolder,
                          int k, bool macrosFromTomelIndex, LightingNames& names) {
  // Macro and custom effect names come from the user device folder and the mode and area names
  // from the default data folder; each reader fills its own lists, so their order does not matter.
  ReadMacroNameList(
      userDeviceFolder + (macrosFromTomelIndex ? "tomel_macro.config" : "macro.config"), names);
  ReadDefaultLightNames(defaultDataFolder + "default_light.json", k, names);
  ReadCustomEffectNames(userDeviceFolder + "tomel_light.config", k, names);
}

std::string FormatArgb(uint32_t argb) {
  char text[9];
  // Nine bytes hold the eight zero-padded digits and the terminator; for example 0xFF00FF00 gives
  // "FF00FF00".
  std::snprintf(text, sizeof text, "%08X", argb);
  return text;
}

uint32_t ParseArgb(const std::string& text) {
  uint32_t value = 0;
  // At most eight digits are accepted, so the shifts cannot overflow 32 bits; empty or longer text
  // gives 0.
  if (text.empty() || text.size() > 8) return 0;
  for (const char c : text) {
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else
      return 0;
    // Each digit shifts the value one nibble left; "1A" gives 0x1 then 0x1A. Any character outside
    // 0-9, A-F and a-f returns 0 for the whole text.
    value = value << 4 | digit;
  }
  return value;
}

bool ReadColourOptions(const std::string& path, ColourOptions& options) {
  const Json::Value doc = ReadJson(path);
  if (!IsColourDocument(doc)) return false;
  const Json::Value& info = JMember(doc, "coloroptioninfo");
  const Json::Value& presets = JMember(info, "palletDialogcoloroption");
  const Json::Value& collected = JMember(info, "palletDialogcollectcoloroption");
  // Slots are read by index up to kColourOptionCount; an index whose array element is null leaves
  // that slot's colour and user data as they were.
  for (int i = 0; i < kColourOptionCount; ++i) {
    const auto k = static_cast<Json::ArrayIndex>(i);
    const Json::Value& p = JElement(presets, k);
    if (!p.isNull()) options.presets[i] = ParseArgb(JString(JMember(p, "color")));
    const Json::Value& c = JElement(collected, k);
    if (!c.isNull()) {
      options.collected[i] = ParseArgb(JString(JMember(c, "color")));
      options.collectedUserData[i] = Text(JMember(c, "UserData"));
    }
  }
  // The current selection is passed as the default, so a missing select item keeps the caller's
  // value.
  options.presetSelect =
      JInt(JMember(info, "palletDialogcoloroption_selectitem"), options.presetSelect);
  options.collectedSelect =
      JInt(JMember(info, "palletDialogcollectcoloroption_selectitem"), options.collectedSelect);
  return true;
}

ColourOptions LoadUserColourOptions(const std::string& userPath, const std::string& shippedPath,
                                    bool* seedFailed) {
  ColourOptions options;
  if (seedFailed != nullptr) *seedFailed = false;
  // Seeding is tried only when the user copy is missing or lacks "coloroptioninfo". If the shipped
  // copy is also unusable, the user path is read anyway and options keep their defaults.
  if (!IsColourDocument(ReadJson(userPath))) {
    const Json::Value shipped = ReadJson(shippedPath);
    if (IsColourDocument(shipped) && WriteJson(userPath, shipped) != 0) {
      // The shipped options still serve this time.
      if (seedFailed != nullptr) *seedFailed = true;
      // When the seed write fails, the options come straight from the shipped copy; when it
      // succeeds, the freshly written user copy is read at the end.
      ReadColourOptions(shippedPath, options);
      return options;
    }
  }
  ReadColourOptions(userPath, options);
  return options;
}

Json::Value ColourOptionsDocument(const ColourOptions& options) {
  // Builds a whole document from scratch, holding every slot of both arrays and both selections,
  // unlike the two Save functions that patch an existing file.
  Json::Value doc(Json::objectValue);
  Json::Value& info = doc["coloroptioninfo"];
  for (int i = 0; i < kColourOptionCount; ++i) {
    info["palletDialogcoloroption"][i]["color"] = FormatArgb(options.presets[i]);
    info["palletDialogcollectcoloroption"][i]["color"] = FormatArgb(options.collected[i]);
    info["palletDialogcollectcoloroption"][i]["UserData"] =
        Utf8FromWide(options.collectedUserData[i]);
  }
  info["palletDialogcoloroption_selectitem"] = options.presetSelect;
  info["palletDialogcollectcoloroption_selectitem"] = options.collectedSelect;
  return doc;
}

bool SaveColourPresets(const std::string& path, const ColourOptions& options) {
  // The existing file is read and only the preset array and its selection are set, so the
  // collected colours and any other members are written back unchanged.
  Json::Value doc = ReadJson(path);
  Json::Value& info = JSetMember(doc, "coloroptioninfo");
  Json::Value& presets = JSetMember(info, "palletDialogcoloroption");
  for (int i = 0; i < kColourOptionCount; ++i)
    JSetMember(JSetElement(presets, static_cast<Json::ArrayIndex>(i)), "color") =
        FormatArgb(options.presets[i]);
  JSetMember(info, "palletDialogcoloroption_selectitem") = options.presetSelect;
  return WriteJson(path, doc) == 0;
}

bool SaveCollectedColours(const std::string& path, const ColourOptions& options) {
  // Like SaveColourPresets but for the collected slots, which also carry UserData; the presets in
  // the file are kept.
  Json::Value doc = ReadJson(path);
  Json::Value& info = JSetMember(doc, "coloroptioninfo");
  Json::Value& slots = JSetMember(info, "palletDialogcollectcoloroption");
  for (int i = 0; i < kColourOptionCount; ++i) {
    Json::Value& slot = JSetElement(slots, static_cast<Json::ArrayIndex>(i));
    JSetMember(slot, "color") = FormatArgb(options.collected[i]);
    JSetMember(slot, "UserData") = Utf8FromWide(options.collectedUserData[i]);
  }
  JSetMember(info, "palletDialogcollectcoloroption_selectitem") = options.collectedSelect;
  return WriteJson(path, doc) == 0;
}

std::string FormatUpdateDate(int year, int month, int day) {
  // Numbers are joined without zero padding, so a one-digit month or day stays one digit.
  return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day);
}

std::string ReadUpdateDate(const std::string& path) {
  return JString(JMember(JMember(ReadJson(path), "updatelasttime"), "value"));
}

bool WriteUpdateDate(const std::string& path, int year, int month, int day) {
  // A fresh document is written, so anything else the file held is replaced.
  Json::Value doc(Json::objectValue);
  doc["updatelasttime"]["value"] = FormatUpdateDate(year, month, day);
  return WriteJson(path, doc) == 0;
}

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Getline drops the newline but not a preceding carriage return, so CRLF lines are trimmed
    // here. A trailing newline yields no extra empty line and empty text yields no lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::string text;
  if (!ReadFileBytes(path, text)) return {};
  return SplitLines(text);
}

std::string Trim(const std::string& s) {
  // Only spaces and tabs are trimmed; a line of blanks gives an empty string.
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool IsSection(const std::string& line, std::string* name) {
  const std::string t = Trim(line);
  // The trimmed line must be at least two characters, start with '[' and end with ']'; "[]" is a
  // section with an empty name.
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  if (name) *name = t.substr(1, t.size() - 2);
  return true;
}

bool SameAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::string ReadIniValue(const std::string& path, const std::string& section,
                         const std::string& key) {
  bool inSection = false;
  // Lines before the first section header never match. The first matching key in any matching
  // section wins.
  for (const auto& line : ReadLines(path)) {
    std::string name;
    if (IsSection(line, &name)) {
      inSection = SameAscii(name, section);
      continue;
    }
    const size_t eq = line.find('=');
    if (inSection && eq != std::string::npos && SameAscii(Trim(line.substr(0, eq)), key))
      return Trim(line.substr(eq + 1));
  }
  return {};
}

SkinImage ReadSkinImage(const std::string& path) {
  SkinImage skin;
  bool inSection = false;
  for (const auto& line : ReadLines(path)) {
    std::string name;
    if (IsSection(line, &name)) {
      inSection = SameAscii(name, "SKINIMAGE");
      continue;
    }
    const size_t eq = line.find('=');
    // Lines outside SKINIMAGE or without '=' are skipped; a later duplicate key overwrites an
    // earlier one.
    if (!inSection || eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq));
    // FLAGS and IMAGE keep everything after '=' untrimmed, while COLOR is trimmed.
    if (SameAscii(key, "FLAGS")) skin.flags = line.substr(eq + 1);
    if (SameAscii(key, "IMAGE")) skin.image = line.substr(eq + 1);
    if (SameAscii(key, "COLOR")) skin.color = Trim(line.substr(eq + 1));
  }
  return skin;
}

bool WriteIniValues(const std::string& path, const std::string& section, const IniValues& values) {
  // Line breaks would start new keys or sections.
  for (const auto& [key, value] : values)
    if ((key + value).find_first_of("\r\n") != std::string::npos) return false;
  std::string old;
  // A failed read whose errno is ENOENT counts as a missing file, leaving old empty so the file is
  // built from the section alone.
  if (!ReadFileBytes(path, old) && errno != ENOENT) {
    // A file that is there but cannot be read is not replaced by our keys alone.
    DebugOutputF("ini: %s cannot be read", FileErrorText(path, errno).c_str());
    return false;
  }
  std::vector<std::string> out;
  // Tracks which requested keys have been emitted, so a key appearing again in the file is dropped
  // instead of written twice.
  std::vector<bool> written(values.size(), false);
  bool inSection = false;
  bool sawSection = false;
  // Appends every key not yet written and marks all as written, so calling it a second time adds
  // nothing.
  auto finishSection = [&] {
    for (size_t i = 0; i < values.size(); ++i) {
      if (!written[i]) out.push_back(values[i].first + "=" + values[i].second);
      written[i] = true;
    }
  };
  for (const auto& line : SplitLines(old)) {
    std::string name;
    if (IsSection(line, &name)) {
      // Leaving the target section appends its missing keys just before the next header. If the
      // section occurs twice, the second copy only loses its lines for the keys.
      if (inSection) finishSection();
      inSection = SameAscii(name, section);
      sawSection = sawSection || inSection;
      out.push_back(line);
      continue;
    }
    const size_t eq = line.find('=');
    if (inSection && eq != std::string::npos) {
      const std::string key = Trim(line.substr(0, eq));
      size_t i = 0;
      while (i < values.size() && !SameAscii(key, values[i].first)) ++i;
      if (i < values.size()) {
        // The first file line for a key is replaced in place by the new key and value; later lines
        // for that key hit the written check and are left out.
        if (!written[i]) out.push_back(values[i].first + "=" + values[i].second);
        written[i] = true;
        continue;
      }
    }
    out.push_back(line);
  }
  // The target section may run to the end of the file, so its missing keys are added after the
  // last line.
  if (inSection) finishSection();
  // With no matching section at all, a new header and every key go at the end of the file.
  if (!sawSection) {
    out.push_back("[" + section + "]");
    finishSection();
  }
  std::string text;
  // Every line, including the last, ends in a bare newline, so CRLF files are written back with LF
  // endings.
  for (const auto& line : out) text += line + "\n";
  const size_t slash = path.rfind('/');
  // Parent folders are made only for a path with a slash after its first character; a bare file
  // name or one directly under the root skips MakeFolders.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
  return WriteFileAtomic(path, text) == 0;
}

bool WriteSkinImage(const std::string& path, const SkinImage& skin) {
  // FLAGS and IMAGE are always written, even when empty.
  IniValues values = {{"FLAGS", skin.flags}, {"IMAGE", skin.image}};
  // A choice without a colour leaves the kept one as it is.
  if (!skin.color.empty()) values.emplace_back("COLOR", skin.color);
  return WriteIniValues(path, "SKINIMAGE", values);
}

std::vector<LanguageEntry> ReadLanguageList(const std::string& path) {
  std::vector<LanguageEntry> list;
  const Json::Value doc = ReadJson(path);
  const Json::Value& entries = JMember(doc, "Language");
  for (Json::ArrayIndex i = 0; i < JSize(entries); ++i) {
    const Json::Value& e = entries[i];
    // The braced list follows LanguageEntry's member order: name, file, text, then id.
    list.push_back({Text(JMember(e, "Language_name")), Text(JMember(e, "Language_file")),
                    Text(JMember(e, "Language_text")), JInt(JMember(e, "Language_ID"))});
  }
  return list;
}

AudioStyles ReadAudioStyles(const Json::Value& device) {
  AudioStyles out;
  const Json::Value& info = JMember(device, "AudioLightInfo");
  out.selected = JInt(JMember(info, "nAudioStyle"));
  for (int s = 0; s < 4; ++s) {
    const std::string n = std::to_string(s);
    // Style names are numbered from 1 but the colour keys from 0, so slot 0 reads "nStyleName1"
    // together with "nStyleR0", "nStyleG0" and "nStyleB0".
    out.styles[s].name = Text(JMember(info, ("nStyleName" + std::to_string(s + 1)).c_str()));
    out.styles[s].red = JInt(JMember(info, ("nStyleR" + n).c_str()));
    out.styles[s].green = JInt(JMember(info, ("nStyleG" + n).c_str()));
    out.styles[s].blue = JInt(JMember(info, ("nStyleB" + n).c_str()));
  }
  return out;
}

void WriteAudioStyles(Json::Value& device, const AudioStyles& styles) {
  Json::Value& info = JSetMember(device, "AudioLightInfo");
  JSetMember(info, "nAudioStyle") = styles.selected;
  for (int s = 0; s < 4; ++s) {
    const std::string n = std::to_string(s);
    // Uses the same key numbering as ReadAudioStyles, so a read and write round trip hits the same
    // members.
    JSetMember(info, ("nStyleName" + std::to_string(s + 1)).c_str()) =
        Utf8FromWide(styles.styles[s].name);
    JSetMember(info, ("nStyleR" + n).c_str()) = styles.styles[s].red;
    JSetMember(info, ("nStyleG" + n).c_str()) = styles.styles[s].green;
    JSetMember(info, ("nStyleB" + n).c_str()) = styles.styles[s].blue;
  }
}

Json::Value LoadAudioFile(const std::string& userPath, const std::string& shippedPath) {
  Json::Value user = ReadJson(userPath);
  // A user copy without a "Device" object is replaced by the shipped document, which is written to
  // the user path before its "Device" is returned. If neither file has one, an empty object is
  // returned.
  if (!JMember(user, "Device").isObject()) {
    user = ReadJson(shippedPath);
    if (!JMember(user, "Device").isObject()) return Json::Value(Json::objectValue);
    WriteJson(userPath, user);
  }
  return JMember(user, "Device");
}

bool SaveAudioFile(const std::string& userPath, const Json::Value& device) {
  // Only the "Device" member is replaced; other top-level members of the user copy are kept.
  Json::Value doc = ReadJson(userPath);
  JSetMember(doc, "Device") = device;
  return WriteJson(userPath, doc) == 0;
}

bool ResetAudioFile(const std::string& userPath, const std::string& shippedPath,
                    Json::Value* device) {
  const Json::Value shipped = ReadJson(shippedPath);
  if (!JMember(shipped, "Device").isObject()) return false;
  // The whole shipped document overwrites the user copy, and *device is set only after the write
  // succeeds.
  if (WriteJson(userPath, shipped) != 0) return false;
  *device = JMember(shipped, "Device");
  return true;
}
