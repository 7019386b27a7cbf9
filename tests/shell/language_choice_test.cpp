// The start language: a stored choice wins, else LC_ALL, LC_MESSAGES and LANG
// in that order pick the offered language closest to the locale; the settings
// file's "LANGUAGE" value, read and written; the font family of each
// language; and switching languages with its fonts, refresh and memory.

#include "shell/language_choice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>

#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/resource_manager.h"
#include "shell/language_switch.h"
#include "tests/shell/qt_app.h"

namespace {

// The language list the start tests pick from. Results are compared by id, so order matters only
// where an index is asserted: the tests below reuse kLanguages[0] (English) and kLanguages[1]
// (Simplified Chinese) to build shorter lists.
const std::vector<LanguageEntry> kLanguages = {
    {L"en", L"lan_en.xml", L"setting_language_english", kEnglishLanguageId},
    {L"zh_CN", L"lan_cn.xml", L"setting_language_chinese", kSimplifiedChineseLanguageId},
    {L"zh_TW", L"lan_tw.xml", L"setting_language_traditional_chinese",
     kTraditionalChineseLanguageId},
    {L"ja", L"lan_ja.xml", L"setting_language_japanese", kJapaneseLanguageId},
    {L"ko", L"lan_ko.xml", L"setting_language_korean", kKoreanLanguageId},
    {L"de", L"lan_de.xml", L"setting_language_german", kGermanLanguageId},
    {L"fr", L"lan_fr.xml", L"setting_language_french", kFrenchLanguageId},
    {L"es", L"lan_es.xml", L"setting_language_spanish", kSpanishLanguageId},
    {L"pt_BR", L"lan_pt_br.xml", L"setting_language_portuguese_br", kBrazilianPortugueseLanguageId},
    {L"ru", L"lan_ru.xml", L"setting_language_russian", kRussianLanguageId},
};

// Each case first builds one locale string from the three variables with MessagesLocale and then
// picks a start index. A stored id counts only when some entry carries it. An empty variable is
// skipped like an unset one. Region, codec and modifier are dropped when matching, so de_CH and
// de_DE@euro both give German. A locale naming no offered language, including C and POSIX, falls
// back to English.
TEST(StartLanguage, AStoredChoiceWinsElseTheFirstNonEmptyLocaleVariableDecides) {
  // A nullptr locale field means the variable is unset, while "" means set but empty; stored
  // stands for the id as read from the settings file.
  struct Case {
    const char* what;
    std::optional<int> stored;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    int expectedId;
  } cases[] = {
      {"nothing set", std::nullopt, nullptr, nullptr, nullptr, kEnglishLanguageId},
      {"all empty", std::nullopt, "", "", "", kEnglishLanguageId},
      {"Chinese LANG", std::nullopt, nullptr, nullptr, "zh_CN.UTF-8", kSimplifiedChineseLanguageId},
      {"bare zh", std::nullopt, nullptr, nullptr, "zh", kSimplifiedChineseLanguageId},
      {"Taiwan locale", std::nullopt, nullptr, nullptr, "zh_TW.UTF-8",
       kTraditionalChineseLanguageId},
      {"Hong Kong locale", std::nullopt, nullptr, nullptr, "zh_HK.UTF-8",
       kTraditionalChineseLanguageId},
      {"Singapore locale", std::nullopt, nullptr, nullptr, "zh_SG.UTF-8",
       kSimplifiedChineseLanguageId},
      {"English LANG", std::nullopt, nullptr, nullptr, "en_US.UTF-8", kEnglishLanguageId},
      {"German LANG", std::nullopt, nullptr, nullptr, "de_DE.UTF-8", kGermanLanguageId},
      {"Swiss German", std::nullopt, nullptr, nullptr, "de_CH.UTF-8", kGermanLanguageId},
      {"Japanese", std::nullopt, nullptr, nullptr, "ja_JP.UTF-8", kJapaneseLanguageId},
      {"Korean", std::nullopt, nullptr, nullptr, "ko_KR.UTF-8", kKoreanLanguageId},
      {"Canadian French", std::nullopt, nullptr, nullptr, "fr_CA.UTF-8", kFrenchLanguageId},
      {"Mexican Spanish", std::nullopt, nullptr, nullptr, "es_MX.UTF-8", kSpanishLanguageId},
      {"Portugal's Portuguese", std::nullopt, nullptr, nullptr, "pt_PT.UTF-8",
       kBrazilianPortugueseLanguageId},
      {"Russian", std::nullopt, nullptr, nullptr, "ru_RU.UTF-8", kRussianLanguageId},
      {"German with a modifier", std::nullopt, nullptr, nullptr, "de_DE@euro", kGermanLanguageId},
      {"language only", std::nullopt, nullptr, nullptr, "fr", kFrenchLanguageId},
      {"unoffered language", std::nullopt, nullptr, nullptr, "it_IT.UTF-8", kEnglishLanguageId},
      {"a prefix is not a language", std::nullopt, nullptr, nullptr, "jam_JM.UTF-8",
       kEnglishLanguageId},
      {"C", std::nullopt, nullptr, nullptr, "C", kEnglishLanguageId},
      {"C.UTF-8", std::nullopt, nullptr, nullptr, "C.UTF-8", kEnglishLanguageId},
      {"POSIX", std::nullopt, nullptr, nullptr, "POSIX", kEnglishLanguageId},
      {"LC_ALL over LANG", std::nullopt, "en_GB.UTF-8", nullptr, "zh_CN.UTF-8", kEnglishLanguageId},
      {"LC_ALL over LC_MESSAGES", std::nullopt, "zh_CN.UTF-8", "C", "C",
       kSimplifiedChineseLanguageId},
      {"LC_MESSAGES over LANG", std::nullopt, nullptr, "zh_CN.UTF-8", "en_US.UTF-8",
       kSimplifiedChineseLanguageId},
      {"empty LC_ALL is skipped", std::nullopt, "", "en_US.UTF-8", "zh_CN.UTF-8",
       kEnglishLanguageId},
      {"empty LC_ALL and LC_MESSAGES", std::nullopt, "", "", "zh_CN.UTF-8",
       kSimplifiedChineseLanguageId},
      {"stored English over a Chinese locale", kEnglishLanguageId, "zh_CN.UTF-8", nullptr, nullptr,
       kEnglishLanguageId},
      {"stored Chinese over C", kSimplifiedChineseLanguageId, nullptr, nullptr, "C",
       kSimplifiedChineseLanguageId},
      {"stored id not offered: the locale decides", 1040, nullptr, nullptr, "zh_CN.UTF-8",
       kSimplifiedChineseLanguageId},
      {"stored 0 not offered", 0, nullptr, nullptr, nullptr, kEnglishLanguageId},
  };
  // ASSERT_LT stops the case before kLanguages is indexed with a bad value, and c.what names the
  // failing case in both messages.
  for (const Case& c : cases) {
    const std::string locale = MessagesLocale(c.lcAll, c.lcMessages, c.lang);
    const std::size_t index = StartLanguageIndex(kLanguages, c.stored, locale);
    ASSERT_LT(index, kLanguages.size()) << c.what;
    EXPECT_EQ(kLanguages[index].id, c.expectedId) << c.what;
  }
}

// With Chinese first, an unmatched Italian locale still gives 1, where English sits, so the
// fallback looks for English rather than taking position 0. Only a list without English gives its
// first entry. An empty list also yields 0, which is then no valid index.
TEST(StartLanguage, ListsWithoutTheWantedLanguageGiveTheFirstEntry) {
  const std::vector<LanguageEntry> chineseFirst = {kLanguages[1], kLanguages[0]};
  EXPECT_EQ(StartLanguageIndex(chineseFirst, std::nullopt, "it_IT.UTF-8"), 1u);
  EXPECT_EQ(StartLanguageIndex(chineseFirst, std::nullopt, "zh_CN.UTF-8"), 0u);
  const std::vector<LanguageEntry> onlyChinese = {kLanguages[1]};
  EXPECT_EQ(StartLanguageIndex(onlyChinese, std::nullopt, "en_US.UTF-8"), 0u);
  EXPECT_EQ(StartLanguageIndex({}, kEnglishLanguageId, "en_US.UTF-8"), 0u);
}

// Creates any missing parent folders, then writes the bytes. It returns true only when the file
// opened and every byte was written; QFile's WriteOnly truncates, so earlier contents are
// replaced.
bool WriteFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A value is read with or without a [General] section; a missing file, a missing key, an empty
// file or a non-numeric value all give nullopt.
TEST(StartLanguage, TheStoredChoiceIsReadOnlyWhenFileAndValueExist) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("Brivo75.ini");
  EXPECT_EQ(ReadStoredLanguageId(path.toStdString()), std::nullopt) << "no file";
  struct Case {
    const char* what;
    const char* text;
    std::optional<int> expected;
  } cases[] = {
      {"value present", "[General]\nLANGUAGE=2052\n", 2052},
      {"value without a section", "LANGUAGE=520\n", 520},
      {"value missing", "[General]\nOTHER=1\n", std::nullopt},
      {"empty file", "", std::nullopt},
      {"not a number", "[General]\nLANGUAGE=chinese\n", std::nullopt},
  };
  // Every case rewrites the same file, so each read sees only that case's text.
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFile(path, c.text));
    EXPECT_EQ(ReadStoredLanguageId(path.toStdString()), c.expected) << c.what;
  }
}

// Three checks: storing into a path whose folders are absent, storing into a file that already
// holds other keys, and storing where the folder cannot be created.
TEST(StoredLanguage, AChoiceIsWrittenBesideTheOtherSettingsAndAFailedWriteKeepsTheFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A fresh configuration: the folder and the file are made.
  const QString fresh = dir.filePath("config/Brivo75/Brivo75.ini");
  // Neither the config folder nor the file exists yet; the store must create both before the value
  // can be read back.
  ASSERT_TRUE(StoreLanguageId(fresh.toStdString(), kGermanLanguageId));
  EXPECT_EQ(ReadStoredLanguageId(fresh.toStdString()), kGermanLanguageId);

  // Other values of the file stay.
  const QString shared = dir.filePath("shared.ini");
  // The file already holds another key and an older LANGUAGE value, which the store must replace
  // without losing its neighbour.
  ASSERT_TRUE(WriteFile(shared, "[General]\nUpdateAddress=http://example.test/\nLANGUAGE=520\n"));
  ASSERT_TRUE(StoreLanguageId(shared.toStdString(), kJapaneseLanguageId));
  EXPECT_EQ(ReadStoredLanguageId(shared.toStdString()), kJapaneseLanguageId);
  // The unrelated key in the same section survives the rewrite unchanged.
  EXPECT_EQ(ReadIniValue(shared.toStdString(), "General", "UpdateAddress"), "http://example.test/");

  // A folder that cannot be made (a file stands in its place).
  ASSERT_TRUE(WriteFile(dir.filePath("blocked"), "x"));
  // A plain file named "blocked" occupies the folder's place, so the folder cannot be made and the
  // store reports false.
  EXPECT_FALSE(StoreLanguageId(dir.filePath("blocked/Brivo75.ini").toStdString(), 1031));
}

// CJK and Thai names map to a named family, with zh_HK sharing zh_TW's; Latin and Cyrillic
// languages and the empty name give "", meaning no family of their own.
TEST(LanguageFonts, EachScriptHasItsFamilyAndTheOthersTakeTheDesktopsSansSerif) {
  struct Case {
    const wchar_t* name;
    const char* family;
  } cases[] = {
      {L"zh_CN", "Noto Sans CJK SC"},
      {L"zh_TW", "Noto Sans CJK TC"},
      {L"zh_HK", "Noto Sans CJK TC"},
      {L"ja", "Noto Sans CJK JP"},
      {L"ko", "Noto Sans CJK KR"},
      {L"th", "Noto Sans Thai"},
      {L"en", ""},
      {L"de", ""},
      {L"ru", ""},
      {L"pt_BR", ""},
      {L"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageFontFamily(c.name), c.family);

  // The font database needs the application object, which the pure name mapping above does not.
  TestApp();
  // An empty request yields the desktop's default sans-serif family, and an unknown family falls
  // back to that same one.
  const QString desktop = AvailableFontFamily({});
  EXPECT_FALSE(desktop.isEmpty());
  EXPECT_EQ(AvailableFontFamily("No Such Family 4711"), desktop);
  // The last check needs the font installed, so machines without it skip only that check.
  if (!QFontDatabase::hasFamily("Noto Sans CJK JP")) GTEST_SKIP() << "Noto Sans CJK JP is absent";
  EXPECT_EQ(AvailableFontFamily("Noto Sans CJK JP"), "Noto Sans CJK JP");
}

// The skin's own fonts keep their sizes and styles and take the family; the
// set fills the ids the skin leaves free.
TEST(LanguageFonts, TheFontSetKeepsTheSkinsSizesAndStyles) {
  TestApp();
  CPaintManagerUI manager;
  // Font 0 is passed the extra true flag and remains the default id afterwards.
  manager.AddFont(0, L"DejaVu Sans", 15, false, false, false, true);
  manager.AddFont(2, L"DejaVu Sans", 18, true, false, false);
  manager.AddFont(3, L"DejaVu Sans", 12, false, false, true);
  InstallFontSet(manager, "Family A");
  // After two installs the skin's fonts 0, 2 and 3 keep their sizes and styles and carry only the
  // last family.
  InstallFontSet(manager, "Family B");  // a second install changes the family only

  struct Case {
    int id;
    int size;
    bool bold;
    bool underline;
    bool italic;
  } cases[] = {
      {0, 15, false, false, false}, {2, 18, true, false, false},   {3, 12, false, false, true},
      {1, 14, false, true, false},  {11, 28, false, false, false}, {50, 18, true, false, false},
  };
  // Ids 1, 11 and 50 are left free by the skin and filled from the set; their sizes and styles
  // come from the set's own table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const QFont font = manager.GetFont(c.id);
    EXPECT_EQ(font.family(), "Family B");
    EXPECT_EQ(font.pixelSize(), c.size);
    EXPECT_EQ(font.bold(), c.bold);
    EXPECT_EQ(font.underline(), c.underline);
    EXPECT_EQ(font.italic(), c.italic);
  }
  EXPECT_EQ(manager.GetDefaultFontId(), 0);

  // Without a default of the skin the set's default font is the default.
  CPaintManagerUI bare;
  // A manager without any fonts takes the set's default id, whose font is 14 px.
  InstallFontSet(bare, "Family A");
  EXPECT_EQ(bare.GetDefaultFontId(), kFontSetDefaultId);
  EXPECT_EQ(bare.GetDefaultFont().pixelSize(), 14);
}

// A language list and a settings file of their own, with the shipped skin.
class LanguageSwitchTest : public ::testing::Test {
 protected:
  // The config offers five languages. The last, "xx" with id 7, names a language file the skin
  // lacks, which the refusal and missing-file cases rely on. The settings file sits in a folder
  // not yet made, so QFile::exists shows whether anything was written.
  void SetUp() override {
    TestApp();
    ASSERT_TRUE(dir.isValid());
    CResourceManager::GetInstance().SetResourcePath(std::wstring(L"" RUVEMO_SOURCE_DIR) +
                                                    L"/skin/");
    config = dir.filePath("Language.config");
    settings = dir.filePath("Brivo75/Brivo75.ini");
    ASSERT_TRUE(WriteFile(config, R"({"Language": [
      {"Language_name": "en", "Language_file": "lan_en.xml", "Language_ID": 520},
      {"Language_name": "de", "Language_file": "lan_de.xml", "Language_ID": 1031},
      {"Language_name": "ja", "Language_file": "lan_ja.xml", "Language_ID": 1041},
      {"Language_name": "fr", "Language_file": "lan_fr.xml", "Language_ID": 1036},
      {"Language_name": "xx", "Language_file": "lan_missing.xml", "Language_ID": 7}]})"));
    languages = std::make_unique<CLanguageSwitch>(config.toStdString(), settings.toStdString());
    CLanguageSwitch::Hooks hooks;
    // The hooks only record calls, so tests count font installs and refreshes without changing the
    // application's fonts.
    hooks.installFontSet = [this](const QString& family) { families.push_back(family); };
    hooks.refresh = [this] { ++refreshes; };
    languages->SetHooks(std::move(hooks));
  }
  // One translated string shows which language file is loaded.
  static std::wstring Exit() {
    return CResourceManager::GetInstance().Translate(L"menu_exit_text");
  }
  QByteArray Settings() const {
    QFile f(settings);
    // A missing file reads as "(none)", so it compares unequal to any real contents.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
  }

  QTemporaryDir dir;
  QString config;
  QString settings;
  std::unique_ptr<CLanguageSwitch> languages;
  std::vector<QString> families;
  int refreshes = 0;
};

TEST_F(LanguageSwitchTest, TheStartShowsTheLocalesLanguageAndRemembersNothing) {
  // de_AT matches "de", index 1. The start installs fonts and refreshes once each, and it writes
  // no settings file.
  EXPECT_EQ(languages->ApplyStartLanguage("de_AT.UTF-8"), 1);
  EXPECT_EQ(Exit(), L"Beenden");
  EXPECT_EQ(CResourceManager::GetInstance().GetLanguage(), L"de");
  EXPECT_EQ(families.size(), 1u);
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(QFile::exists(settings));
}

TEST_F(LanguageSwitchTest, AStoredChoiceWhoseFileIsMissingStartsInEnglish) {
  // The stored id 7 is offered but its file is missing, so the start takes index 0 (English), not
  // the Japanese locale, and leaves the settings bytes as they were.
  ASSERT_TRUE(StoreLanguageId(settings.toStdString(), 7));
  const QByteArray before = Settings();
  EXPECT_EQ(languages->ApplyStartLanguage("ja_JP.UTF-8"), 0);
  EXPECT_EQ(Exit(), L"Exit");
  EXPECT_EQ(Settings(), before);
}

TEST_F(LanguageSwitchTest, SwitchingShowsRemembersAndChangesTheFontsOnlyForAnotherFamily) {
  ASSERT_EQ(languages->ApplyStartLanguage("en_US.UTF-8"), 0);
  // The family chosen for English, kept to check that French returns to it.
  const QString latin = languages->Family();
  // Cleared after the start so that only the switches below are counted.
  families.clear();
  refreshes = 0;

  // German keeps the family of English: the fonts stay as they are.
  EXPECT_EQ(languages->ApplyLanguage(1, true), CLanguageSwitch::Outcome::kApplied);
  EXPECT_EQ(Exit(), L"Beenden");
  EXPECT_TRUE(families.empty());
  EXPECT_EQ(ReadStoredLanguageId(settings.toStdString()), kGermanLanguageId);

  // Japanese has its own family, and French takes the Latin one back.
  EXPECT_EQ(languages->ApplyLanguage(2, true), CLanguageSwitch::Outcome::kApplied);
  EXPECT_EQ(ReadStoredLanguageId(settings.toStdString()), kJapaneseLanguageId);
  EXPECT_EQ(languages->ApplyLanguage(3, true), CLanguageSwitch::Outcome::kApplied);
  EXPECT_EQ(Exit(), L"Quitter");
  // The family list is checked only where the Japanese font exists. The refresh count of 3 holds
  // either way: one refresh per switch, whether or not the family changed.
  if (QFontDatabase::hasFamily("Noto Sans CJK JP")) {
    EXPECT_EQ(families, (std::vector<QString>{"Noto Sans CJK JP", latin}));
  }
  EXPECT_EQ(refreshes, 3);
  EXPECT_EQ(languages->CurrentIndex(), 3);
}

// After starting in German (index 1), the current index, an index past the five entries and a
// negative index return kUnchanged. Index 4, whose file is missing, returns kRefused. None of them
// changes the shown language, stores a choice, installs fonts or refreshes.
TEST_F(LanguageSwitchTest, TheCurrentAnUnofferedOrAnUnreadableLanguageChangesAndWritesNothing) {
  ASSERT_EQ(languages->ApplyStartLanguage("de_DE.UTF-8"), 1);
  families.clear();
  refreshes = 0;
  struct Case {
    const char* what;
    int index;
    CLanguageSwitch::Outcome outcome;
  } cases[] = {
      {"the current language", 1, CLanguageSwitch::Outcome::kUnchanged},
      {"past the list", 5, CLanguageSwitch::Outcome::kUnchanged},
      {"negative", -1, CLanguageSwitch::Outcome::kUnchanged},
      {"file missing", 4, CLanguageSwitch::Outcome::kRefused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(languages->ApplyLanguage(c.index, true), c.outcome) << c.what;
    EXPECT_EQ(languages->CurrentIndex(), 1) << c.what;
    EXPECT_EQ(Exit(), L"Beenden") << c.what;
  }
  EXPECT_FALSE(QFile::exists(settings));
  EXPECT_TRUE(families.empty());
  EXPECT_EQ(refreshes, 0);
}

TEST_F(LanguageSwitchTest, AChoiceThatCannotBeRememberedIsStillShown) {
  ASSERT_EQ(languages->ApplyStartLanguage("en_US.UTF-8"), 0);
  // The settings folder's place is taken by a file.
  ASSERT_TRUE(WriteFile(dir.filePath("Brivo75"), "not a folder"));
  // The switch still takes effect: French is shown and becomes current, and only the outcome
  // reports that it was not stored.
  EXPECT_EQ(languages->ApplyLanguage(3, true), CLanguageSwitch::Outcome::kNotRemembered);
  EXPECT_EQ(Exit(), L"Quitter");
  EXPECT_EQ(languages->CurrentIndex(), 3);
}

TEST(StartLanguage, WithoutLanguageConfigTheProgramStartsInEnglish) {
  TestApp();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  CResourceManager::GetInstance().SetResourcePath(std::wstring(L"" RUVEMO_SOURCE_DIR) + L"/skin/");
  CLanguageSwitch languages(dir.filePath("none.config").toStdString(),
                            dir.filePath("Brivo75.ini").toStdString());
  // A config file that does not exist leaves English at index 0, whatever the locale says.
  EXPECT_EQ(languages.ApplyStartLanguage("zh_CN.UTF-8"), 0);
  EXPECT_EQ(CResourceManager::GetInstance().Translate(L"menu_exit_text"), L"Exit");
}
}  // namespace
