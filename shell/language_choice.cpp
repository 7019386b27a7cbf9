/*
 * Chooses the start language and its font. A locale string is split into language, territory and
 * modifier and mapped to a language id. That id, or a stored choice read from an INI settings
 * file, picks an entry of the offered list. StoreLanguageId writes the choice back, and
 * LanguageFontFamily with AvailableFontFamily pick a font family that the system has.
 */
#include "shell/language_choice.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSettings>
#include <cctype>

#include "profiles/data_folders.h"
#include "profiles/json_file.h"

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps std::tolower defined for bytes above 127; only ASCII letters
  // change.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string MessagesLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  // A null pointer and an empty string are both skipped. For example, LC_ALL "" with LC_MESSAGES
  // "de_DE.UTF-8" gives "de_DE.UTF-8".
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

int LanguageIdForLocale(std::string_view locale) {
  const std::string lower = Lower(locale);
  const std::string_view text = lower;
  // "zh_TW.UTF-8" lowers to "zh_tw.utf-8": the language is "zh" and the territory is "tw", which
  // makes it Traditional.
  const std::string_view language = text.substr(0, text.find_first_of("_-.@"));
  std::string_view territory;
  // A territory exists only when the first '_' or '-' comes directly after the language, so
  // "en.utf-8_x" has none.
  if (const size_t sep = text.find_first_of("_-"); sep == language.size() && sep != text.npos) {
    territory = text.substr(sep + 1);
    territory = territory.substr(0, territory.find_first_of(".@"));
  }
  const size_t at = text.find('@');
  // Everything after '@' is the modifier; "zh@hant" is Traditional without a territory.
  const std::string_view modifier = at != text.npos ? text.substr(at + 1) : std::string_view();
  if (language == "zh") {
    const bool traditional = territory == "tw" || territory == "hk" || territory == "mo" ||
                             territory == "hant" || modifier == "hant";
    return traditional ? kTraditionalChineseLanguageId : kSimplifiedChineseLanguageId;
  }
  static const struct {
    std::string_view language;
    int id;
  } kByLanguage[] = {
      {"ja", kJapaneseLanguageId}, {"ko", kKoreanLanguageId},
      {"de", kGermanLanguageId},   {"fr", kFrenchLanguageId},
      {"es", kSpanishLanguageId},  {"pt", kBrazilianPortugueseLanguageId},
      {"ru", kRussianLanguageId},
  };
  // Only the language part decides here, so "pt_PT" gives Brazilian Portuguese; "C", "POSIX" and
  // "" fall through to English.
  for (const auto& entry : kByLanguage) {
    if (language == entry.language) return entry.id;
  }
  return kEnglishLanguageId;
}

std::size_t StartLanguageIndex(const std::vector<LanguageEntry>& languages,
                               std::optional<int> storedId, std::string_view locale) {
  auto indexOf = [&languages](int id) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < languages.size(); ++i) {
      if (languages[i].id == id) return i;
    }
    return std::nullopt;
  };
  // A stored id missing from the list is ignored, and the locale decides as if none were stored.
  if (storedId) {
    if (auto index = indexOf(*storedId)) return *index;
  }
  return indexOf(LanguageIdForLocale(locale)).value_or(0);
}

std::string LanguageSettingsPath() { return SettingsFilePath(); }

std::optional<int> ReadStoredLanguageId(const std::string& settingsPath) {
  const QString path = QString::fromStdString(settingsPath);
  // A missing file gives no value and is not created.
  if (!QFileInfo(path).isFile()) return std::nullopt;
  QSettings settings(path, QSettings::IniFormat);
  const QVariant value = settings.value("LANGUAGE");
  bool ok = false;
  const int id = value.toInt(&ok);
  // Both an absent key and a non-numeric value give no value.
  if (!value.isValid() || !ok) return std::nullopt;
  return id;
}

bool StoreLanguageId(const std::string& settingsPath, int id) {
  const QString path = QString::fromStdString(settingsPath);
  // If the folder cannot be made, nothing is written.
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSettings settings(path, QSettings::IniFormat);
  // QSettings writes the whole file to a temporary one and renames it over.
  settings.setValue("LANGUAGE", id);
  settings.sync();
  // The status is read after sync, so a failed write reports false.
  return settings.status() == QSettings::NoError;
}

QString LanguageFontFamily(const std::wstring& languageName) {
  const std::string name = Lower(Utf8FromWide(languageName));
  // rfind with position 0 only matches at the start, which makes it a prefix test.
  auto starts = [&name](std::string_view prefix) { return name.rfind(prefix, 0) == 0; };
  if (starts("zh")) {
    const bool traditional = starts("zh_tw") || starts("zh_hk") || starts("zh_mo") ||
                             name.find("hant") != std::string::npos;
    return traditional ? "Noto Sans CJK TC" : "Noto Sans CJK SC";
  }
  if (starts("ja")) return "Noto Sans CJK JP";
  if (starts("ko")) return "Noto Sans CJK KR";
  if (starts("th")) return "Noto Sans Thai";
  return {};
}

QString AvailableFontFamily(const QString& wanted) {
  // An empty or unknown family falls back to the desktop's general font, and to "Sans Serif" when
  // that has no family name.
  if (!wanted.isEmpty() && QFontDatabase::hasFamily(wanted)) return wanted;
  const QString desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  return desktop.isEmpty() ? QStringLiteral("Sans Serif") : desktop;
}
