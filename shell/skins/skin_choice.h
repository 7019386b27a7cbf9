#pragma once
// The background the user chose for the main window, kept in main.ini of the
// app data folder (section SKINIMAGE) so that it is shown again at the next
// start: FLAGS "1" with IMAGE (a picture of the skin folder or a full path),
// "0" for the skin's own background ("common/background.png"), "2" with COLOR
// (eight hex digits, alpha first) for a plain colour.

#include <optional>
#include <string>

#include "shell/skins/skin_observer.h"

// AppDataFolder() + "main.ini".
std::string SkinIniPath();

// The choice as main.ini keeps it; false when it could not be written (the
// file is then as it was).
bool StoreSkinChoice(const std::string& iniPath, const SkinChangedParam& choice);

// The choice main.ini holds; none when there is no choice, it is not one of
// the three kinds, or its picture cannot be read any more (the skin's own
// background stays then).
std::optional<SkinChangedParam> ReadSkinChoice(const std::string& iniPath);

// Whether the picture (relative to the skin folder, or a full path) is a file
// that reads as an image.
bool SkinPictureReadable(const std::wstring& image);

// The image string that draws the picture file as a control's background:
// the name itself, or quoted when it holds an '=' (which would make it read
// as a list of image attributes). Empty when it cannot be written as one (a
// name with '=' and both kinds of quote).
std::wstring SkinPictureString(const std::wstring& image);
