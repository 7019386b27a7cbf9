#pragma once
// The shooting-assist data of a mouse as stored: one file per gun,
// "ShootData_<gun>.Shoot" in the mouse's user device folder, whose "Events"
// hold six events per bullet: the left button's press (10 ms) and release,
// the horizontal step (5 ms), the vertical step with the bullet's delay, and
// the two zero movements that close the bullet. Every other member of a file
// is kept as read. The page's panel, ruvemoctl and the scripting interface
// read and change the guns through these functions.
//
// A file operation that fails leaves the files as they were and returns
// false with the reason in `error`.

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/mouse/mouse_key_tables.h"

inline constexpr int kShootGuns = kShootBlockCount;
inline constexpr int kShootBullets = 30;
inline constexpr int kShootEventsPerBullet = 6;
// What the mouse holds of a bullet (the event record: the distance in one
// byte, the delay in 16 bits).
inline constexpr int kShootMaxDistance = 255;
inline constexpr int kShootMaxDelay = 65535;

// One bullet: the horizontal step (left when `left`, else right), the
// vertical step (up when `up`, else down), and the delay after it in ms.
struct ShootBullet {
  bool left = false;
  bool up = false;
  int64_t x = 0;
  int64_t y = 0;
  int64_t delay = 0;
  bool operator==(const ShootBullet&) const = default;
};

// Bullet `bullet` of a gun's document (missing members read as 0 or right
// and down).
ShootBullet ShootBulletOf(const Json::Value& doc, int bullet);
// The gun's file as a JSON object; null when it does not read as one.
Json::Value ReadShootGun(const std::string& folder, int gun);
// The thirty bullets of the gun as stored: its user file, or the default
// file while the user file does not read (nothing is written).
std::vector<ShootBullet> ReadShootBullets(const std::string& userFolder,
                                          const std::string& defaultFolder, int gun);

// Writes the six events of the bullet into the gun's file (a file with fewer
// events is extended by bullets without movement; one that does not read is
// moved aside and written anew).
bool WriteShootBullet(const std::string& folder, int gun, int bullet, const ShootBullet& values,
                      std::string& error);

// Copies from to to byte for byte through the atomic writer; with
// mustBeDocument the source must read as a JSON object.
bool CopyShootFile(const std::string& from, const std::string& to, bool mustBeDocument,
                   std::string& error);
// The default file of the gun over its user file.
bool ResetShootGun(const std::string& userFolder, const std::string& defaultFolder, int gun,
                   std::string& error);
// The file at path (a regular file that reads as a JSON object) over the
// gun's file, and the gun's file to path (refused when something other than
// a regular file is there).
bool ImportShootGun(const std::string& path, const std::string& userFolder, int gun,
                    std::string& error);
bool ExportShootGun(const std::string& userFolder, int gun, const std::string& path,
                    std::string& error);
// Makes sure every gun has a file that reads: a gun whose file is missing or
// does not read as a JSON object is reset from the default data (the
// unreadable file moved aside first); one that cannot be read just now is
// left alone. The failures joined by "; ", empty when there was none.
std::string EnsureShootGuns(const std::string& userFolder, const std::string& defaultFolder);

// A change of one gun's file that the mouse must take: `change` alters the
// file (false with `error` when it could not), then `writeToMouse` writes
// the four guns to the mouse and returns kCommandSuccess or the failing
// result. When the mouse does not take them the file gets its old bytes
// back. Returns kCommandSuccess, the mouse's failing result (`error` says
// so), or kShootFileFailed (`error` says why).
inline constexpr int kShootFileFailed = -401;
int ChangeShootGunChecked(const std::string& folder, int gun,
                          const std::function<bool(std::string& error)>& change,
                          const std::function<int()>& writeToMouse, std::string& error);
