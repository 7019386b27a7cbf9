#pragma once
// The language the main window starts in. A language the user chose is
// remembered in the settings file and always wins; without one, the user's
// locale decides: the offered language closest to it, English for every
// locale without one (also "C", "POSIX" and none).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "profiles/small_config.h"

// The numbers of Language.config's "Language_ID".
inline constexpr int kEnglishLanguageId = 520;
inline constexpr int kSimplifiedChineseLanguageId = 2052;
inline constexpr int kTraditionalChineseLanguageId = 1028;
inline constexpr int kJapaneseLanguageId = 1041;
inline constexpr int kKoreanLanguageId = 1042;
inline constexpr int kGermanLanguageId = 1031;
inline constexpr int kFrenchLanguageId = 1036;
inline constexpr int kSpanishLanguageId = 3082;
inline constexpr int kBrazilianPortugueseLanguageId = 1046;
inline constexpr int kRussianLanguageId = 1049;

// The locale messages are shown in: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG (null counts as empty), or "" when all are empty.
std::string MessagesLocale(const char* lcAll, const char* lcMessages, const char* lang);

// The language id closest to a locale (language[_TERRITORY][.codeset][@modifier]):
// Chinese of Taiwan, Hong Kong and Macao (or with the "hant" script modifier)
// Traditional, other Chinese Simplified; Japanese, Korean, German, French,
// Spanish and Russian whatever the territory; any Portuguese Brazilian
// Portuguese; every other locale English.
int LanguageIdForLocale(std::string_view locale);

// The index into languages to start with: the entry of the stored choice when
// there is one and the list offers it; else the entry of the locale's
// language; else 0 (also for an empty list).
std::size_t StartLanguageIndex(const std::vector<LanguageEntry>& languages,
                               std::optional<int> storedId, std::string_view locale);

// The settings file that holds the remembered choice ("LANGUAGE"):
// <config folder>/Brivo75/Brivo75.ini.
std::string LanguageSettingsPath();

// The remembered "LANGUAGE" of the settings file; none when the file or the
// value is missing or the value is not a number.
std::optional<int> ReadStoredLanguageId(const std::string& settingsPath);

// Remembers id as "LANGUAGE" in the settings file, keeping its other values
// (the file and its folder are made when missing). False when the file could
// not be written; the old file is then left as it was.
bool StoreLanguageId(const std::string& settingsPath, int id);

// The font family a language's texts are shown in, by its "Language_name":
// the CJK face of its script for Simplified and Traditional Chinese, Japanese
// and Korean, Noto Sans Thai for Thai; empty for every other language (they
// take the desktop's sans-serif).
QString LanguageFontFamily(const std::wstring& languageName);
// The family a window uses for that language: the wanted one when the system
// has it, else the desktop's sans-serif. Needs the application object.
QString AvailableFontFamily(const QString& wanted);
