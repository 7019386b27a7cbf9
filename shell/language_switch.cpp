/*
 * Switches the language the windows show. CLanguageSwitch reads the offered list, loads the chosen
 * language file through the resource manager, picks the language's font family and tells the
 * windows through its hooks. InstallFontSet gives every font of a paint manager one family.
 * ApplyStartLanguage runs at start and falls back to English when the chosen file cannot be read;
 * ApplyLanguage serves later choices. current_ and family_ hold what is shown, so the shown index
 * or family is not applied again.
 */
#include "shell/language_switch.h"

#include <map>

#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "platform/debug_output.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "shell/language_choice.h"

void InstallFontSet(CPaintManagerUI& manager, const QString& family) {
  // Copied before RemoveAllFonts so the skin's sizes, styles and default id survive the rebuild.
  const std::map<int, CPaintManagerUI::FontEntry> declared = manager.GetFonts();
  const int defaultId = manager.GetDefaultFontId();
  const std::wstring face = family.toStdWString();
  manager.RemoveAllFonts();
  for (const FontSetEntry& f : kFontSet) {
    // Ids the skin declares are skipped here and added by the next loop with the skin's own size
    // and style.
    if (declared.count(f.id)) continue;
    manager.AddFont(f.id, face, f.size, f.bold, f.underline, false, false);
  }
  for (const auto& [id, f] : declared)
    manager.AddFont(id, face, f.size, f.bold, f.underline, f.italic, id == defaultId);
  // Example: a skin whose default id is -1, or names an id it does not declare, gets the set's
  // first entry (id 100, size 14) as the default.
  if (defaultId < 0 || !declared.count(defaultId)) {
    const auto& d = kFontSet[0];
    manager.AddFont(d.id, face, d.size, d.bold, d.underline, false, true);
  }
}

CLanguageSwitch::CLanguageSwitch()
    : CLanguageSwitch(DefaultDataFolder() + "Language.config", LanguageSettingsPath()) {}

CLanguageSwitch::CLanguageSwitch(std::string languageConfigPath, std::string settingsPath)
    : languageConfigPath_(std::move(languageConfigPath)), settingsPath_(std::move(settingsPath)) {}

std::vector<LanguageEntry> CLanguageSwitch::Languages() const {
  std::vector<LanguageEntry> languages = ReadLanguageList(languageConfigPath_);
  if (languages.empty())
    languages.push_back({L"en", L"lan_en.xml", L"setting_language_english", kEnglishLanguageId});
  return languages;
}

int CLanguageSwitch::ReadStoredLanguage(std::string_view locale) const {
  return static_cast<int>(
      StartLanguageIndex(Languages(), ReadStoredLanguageId(settingsPath_), locale));
}

CLanguageSwitch::Outcome CLanguageSwitch::ApplyLanguage(int index, bool remember) {
  // Checked before the list is read, so asking for the shown index returns kUnchanged at once.
  if (index == current_) return Outcome::kUnchanged;
  const std::vector<LanguageEntry> languages = Languages();
  if (index < 0 || static_cast<size_t>(index) >= languages.size()) {
    DebugOutputF("language %d is not offered", index);
    return Outcome::kUnchanged;
  }
  const LanguageEntry& entry = languages[static_cast<size_t>(index)];
  CResourceManager& resources = CResourceManager::GetInstance();
  if (!resources.LoadLanguage(entry.file)) {
    DebugOutputF("language file %s cannot be read", Utf8FromWide(entry.file).c_str());
    return Outcome::kRefused;
  }
  resources.SetLanguage(entry.name);
  const QString family = AvailableFontFamily(LanguageFontFamily(entry.name));
  // Fonts are rebuilt only when the family differs, so languages sharing a family keep the
  // installed fonts.
  if (family != family_) {
    family_ = family;
    if (hooks_.installFontSet) hooks_.installFontSet(family);
  }
  // Set before storing, so a failed write still leaves the language shown and is reported as
  // kNotRemembered.
  current_ = index;
  Outcome outcome = Outcome::kApplied;
  if (remember) {
    if (StoreLanguageId(settingsPath_, entry.id)) {
      DebugOutput("写成功！");
    } else {
      DebugOutputF("language %d not remembered in %s", entry.id, settingsPath_.c_str());
      outcome = Outcome::kNotRemembered;
    }
  }
  if (hooks_.refresh) hooks_.refresh();
  return outcome;
}

int CLanguageSwitch::ApplyStartLanguage(std::string_view locale) {
  const int start = ReadStoredLanguage(locale);
  DebugOutputF("start language %d (locale \"%s\")", start, std::string(locale).c_str());
  // kUnchanged also counts as success, which covers an out-of-range start; current_ is then
  // returned as it is, possibly -1.
  if (ApplyLanguage(start, false) != Outcome::kRefused) return current_;
  // English is the language every text is written in first.
  const std::vector<LanguageEntry> languages = Languages();
  for (size_t i = 0; i < languages.size(); ++i) {
    if (languages[i].id == kEnglishLanguageId &&
        ApplyLanguage(static_cast<int>(i), false) != Outcome::kRefused)
      return current_;
  }
  return current_;
}
