/*
 * Converts a skin choice to and from the SKINIMAGE record of main.ini and checks that a picture
 * can still be drawn. ReadSkinChoice accepts only what StoreSkinChoice writes, a picture that
 * still decodes and a name that SkinPictureString can quote.
 */
#include "shell/skins/skin_choice.h"

#include <QFileInfo>
#include <QImageReader>

#include "panels/toolkit/resource_manager.h"
#include "panels/toolkit/ui_types.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "profiles/small_config.h"

namespace {

constexpr char kFlagsImage[] = "1";
constexpr char kFlagsReset[] = "0";
constexpr char kFlagsColour[] = "2";

}  // namespace

CSkinObserver& SkinObserver() {
  // Never deleted, so it stays valid for receivers that leave it late in shutdown.
  static auto* observer = new CSkinObserver();
  return *observer;
}

std::string SkinIniPath() { return AppDataFolder() + "main.ini"; }

bool StoreSkinChoice(const std::string& iniPath, const SkinChangedParam& choice) {
  SkinImage stored;
  if (choice.bColor) {
    stored.flags = kFlagsColour;
    stored.color = FormatArgb(choice.bkcolor);
  } else {
    const std::string image = Utf8FromWide(choice.bgimage);
    // The reset background is stored under its own flag, and reading it back ignores the stored
    // image.
    stored.flags = image == kResetSkinImage ? kFlagsReset : kFlagsImage;
    stored.image = image;
  }
  return WriteSkinImage(iniPath, stored);
}

std::optional<SkinChangedParam> ReadSkinChoice(const std::string& iniPath) {
  const SkinImage stored = ReadSkinImage(iniPath);
  SkinChangedParam choice;
  if (stored.flags == kFlagsColour) {
    // Eight hex digits only: anything else is no colour the picker wrote.
    if (stored.color.size() != 8 ||
        stored.color.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return std::nullopt;
    choice.bColor = true;
    choice.bkcolor = ParseArgb(stored.color);
    return choice;
  }
  if (stored.flags != kFlagsImage && stored.flags != kFlagsReset) return std::nullopt;
  choice.bgimage = WideFromUtf8(stored.flags == kFlagsReset ? kResetSkinImage : stored.image);
  // A picture removed or damaged since it was stored gives none, so the skin's own background
  // stays.
  if (!SkinPictureReadable(choice.bgimage) || SkinPictureString(choice.bgimage).empty())
    return std::nullopt;
  return choice;
}

bool SkinPictureReadable(const std::wstring& image) {
  if (image.empty()) return false;
  const QString path = ToQ(CResourceManager::GetInstance().ResolvePath(image));
  // A regular file only: a pipe or a device would block the reader.
  const QFileInfo info(path);
  if (!info.isFile()) return false;
  // A small read of the whole picture: some formats claim files they then
  // cannot decode.
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  if (!reader.canRead()) return false;
  // Decoding at 16×16 proves the file decodes without a full-size read.
  reader.setScaledSize(QSize(16, 16));
  return !reader.read().isNull();
}

std::wstring SkinPictureString(const std::wstring& image) {
  // For example, "a.png" is returned as it is, "a=b.png" becomes file='a=b.png', and "it's=1.png"
  // becomes file="it's=1.png".
  if (image.find(L'=') == std::wstring::npos) return image;
  if (image.find(L'\'') == std::wstring::npos) return L"file='" + image + L"'";
  if (image.find(L'"') == std::wstring::npos) return L"file=\"" + image + L"\"";
  return {};
}
