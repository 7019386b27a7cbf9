#pragma once
// The language the program's windows show. The main window holds one: it
// starts in the remembered choice (else the locale's language), and a
// language chosen later is shown in every open window with its font family
// and remembered in the settings file.

#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/small_config.h"

class CPaintManagerUI;

// The font set a language's family is installed with: id, size (skin units
// at scale 96) and style. kFontSetDefaultId is the set's default font.
struct FontSetEntry {
  int id;
  int size;
  bool bold;
  bool underline;
};
inline constexpr int kFontSetDefaultId = 100;
inline constexpr FontSetEntry kFontSet[] = {
    {kFontSetDefaultId, 14, false, false},
    {0, 15, false, false},
    {1, 14, false, true},
    {2, 18, false, false},
    {3, 30, false, false},
    {4, 16, false, false},
    {5, 20, false, false},
    {6, 22, false, false},
    {7, 14, false, false},
    {8, 12, false, false},
    {9, 11, false, false},
    {10, 10, false, false},
    {11, 28, false, false},
    {50, 18, true, false},
};

// Gives every font of the manager the family, keeping its size and style.
// The fonts its skin declares keep theirs (the layouts are drawn for them);
// the ids of the font set the skin leaves free are added with the set's
// size and style, and the set's default font becomes the default only when
// the skin names none.
void InstallFontSet(CPaintManagerUI& manager, const QString& family);

class CLanguageSwitch {
 public:
  struct Hooks {
    // The main window's fonts take this family.
    std::function<void(const QString& family)> installFontSet;
    // Every open window shows the texts of the language just loaded.
    std::function<void()> refresh;
  };
  enum class Outcome {
    kUnchanged,      // the language was already shown (or the index is not offered)
    kApplied,        // shown (and remembered when asked)
    kNotRemembered,  // shown, but the settings file could not be written
    kRefused,        // its language file could not be read: nothing changed
  };

  // Language.config of the DefaultData folder and the settings file.
  CLanguageSwitch();
  CLanguageSwitch(std::string languageConfigPath, std::string settingsPath);
  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  // The offered languages: Language.config, or English alone when it cannot
  // be read.
  std::vector<LanguageEntry> Languages() const;
  // The index to start with: the remembered choice when the list offers it,
  // else the language closest to the locale.
  int ReadStoredLanguage(std::string_view locale) const;
  // Shows language `index`: its language file is loaded, the fonts take its
  // family when that differs from the family shown, the windows are
  // refreshed, and with `remember` the choice goes to the settings file.
  // The current language, an index the list does not offer and a language
  // file that cannot be read change nothing (and write nothing).
  Outcome ApplyLanguage(int index, bool remember);
  // The start: the stored (or the locale's) language, English when that
  // one's file cannot be read. Nothing is remembered. Returns the index shown
  // (-1: none could be loaded).
  int ApplyStartLanguage(std::string_view locale);

  int CurrentIndex() const { return current_; }
  const QString& Family() const { return family_; }

 private:
  std::string languageConfigPath_;
  std::string settingsPath_;
  Hooks hooks_;
  int current_ = -1;
  QString family_;
};
