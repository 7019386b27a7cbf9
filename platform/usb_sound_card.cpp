/*
 * Scans an ALSA proc folder for card directories whose usbid file holds a given USB id. The
 * comparison ignores case, and the lowest matching card number is kept.
 */
#include "platform/usb_sound_card.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <fstream>

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The first line of a small text file, without trailing white space.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  // A file that can't be opened, is empty, or has a first line longer than 64 characters gives "",
  // which never matches.
  if (!in || !std::getline(in, line) || line.size() > 64) return {};
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

}  // namespace

int FindUsbCard(const std::string& asoundFolder, const std::string& usbId) {
  DIR* dir = ::opendir(asoundFolder.c_str());
  if (dir == nullptr) return -1;
  int found = -1;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Only "card" followed by one to three digits passes (card0 to card999), so entries such as
    // "cards" are skipped.
    if (name.size() < 5 || name.compare(0, 4, "card") != 0 || name.size() > 7) continue;
    if (!std::all_of(name.begin() + 4, name.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
      continue;
    }
    const int card = std::stoi(name.substr(4));
    const std::string text = FirstLine(asoundFolder + "/" + name + "/usbid");
    // readdir returns entries in no set order, hence the comparison that keeps the smallest card
    // number.
    if (!text.empty() && Lower(text) == Lower(usbId) && (found < 0 || card < found)) found = card;
  }
  ::closedir(dir);
  return found;
}
