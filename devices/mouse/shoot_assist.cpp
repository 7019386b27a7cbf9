/*
 * Reads, edits and copies the shooting-assist files: one JSON document per gun, whose "Events"
 * array holds kShootEventsPerBullet events per bullet. A bullet is a left press and release, a
 * horizontal move, a vertical move carrying the bullet's delay, then zero moves. ShootBulletOf
 * reads back the two moves, and WriteShootBullet rewrites every slot of one bullet. Reset, import
 * and export copy whole files byte for byte. EnsureShootGuns restores user files from the default
 * data, and ChangeShootGunChecked puts the previous bytes back when the mouse does not take the
 * changed data.
 */
#include "devices/mouse/shoot_assist.h"

#include <cerrno>
#include <exception>

#include "link/command_result.h"
#include "platform/debug_output.h"
#include "profiles/json_access.h"
#include "profiles/json_file.h"
#include "profiles/macro_events.h"

namespace {

// Event types of a bullet: the left button, horizontal and vertical movement.
constexpr int kTypeButton = 1;
constexpr int kTypeHorizontal = 4;
constexpr int kTypeVertical = 5;
constexpr int kLeftButton = 1;
constexpr int kPressDelay = 10;
constexpr int kHorizontalDelay = 5;

// For move events Button holds the distance; for button events it holds the button number.
Json::Value Event(const char* action, int64_t button, int64_t delay, int type) {
  Json::Value event(Json::objectValue);
  event["Action"] = action;
  event["Button"] = static_cast<Json::Int64>(button);
  event["Delay"] = static_cast<Json::Int64>(delay);
  event["Type"] = type;
  return event;
}

// Event `slot` of a bullet. A direction that is left or up is "down".
Json::Value BulletEvent(int slot, const ShootBullet& v) {
  // "down" stands for left or up; ShootBulletOf maps "down" back to true.
  const char* horizontal = v.left ? "down" : "up";
  const char* vertical = v.up ? "down" : "up";
  switch (slot) {
    case 0:
      return Event("down", kLeftButton, kPressDelay, kTypeButton);
    case 1:
      return Event("up", kLeftButton, 0, kTypeButton);
    case 2:
      return Event(horizontal, v.x, kHorizontalDelay, kTypeHorizontal);
    case 3:
      // Only the vertical move carries the bullet's own delay; the horizontal one always waits
      // kHorizontalDelay.
      return Event(vertical, v.y, v.delay, kTypeVertical);
    case 4:
      return Event(horizontal, 0, 0, kTypeHorizontal);
    default:
      return Event(vertical, 0, 0, kTypeVertical);
  }
}

bool IsJsonObjectText(const std::string& bytes) {
  // Checked as the readers see it: up to the first zero byte.
  Json::Value doc;
  try {
    // npos from find keeps the whole string; comments are not collected.
    if (!Json::Reader().parse(bytes.substr(0, bytes.find('\0')), doc, false)) return false;
  } catch (const std::exception&) {
    return false;
  }
  return doc.isObject();
}

}  // namespace

ShootBullet ShootBulletOf(const Json::Value& doc, int bullet) {
  const Json::Value& events = JMember(doc, "Events");
  // With six events per bullet, bullet 2 starts at event 12, so the moves are read from events 14
  // and 15.
  const auto first = static_cast<Json::ArrayIndex>(bullet * kShootEventsPerBullet);
  const Json::Value& horizontal = JElement(events, first + 2);
  const Json::Value& vertical = JElement(events, first + 3);
  ShootBullet b;
  b.left = JString(JMember(horizontal, "Action")) == "down";
  b.up = JString(JMember(vertical, "Action")) == "down";
  b.x = JInt64(JMember(horizontal, "Button"));
  b.y = JInt64(JMember(vertical, "Button"));
  b.delay = static_cast<int64_t>(MacroEventDelay(JMember(vertical, "Delay")));
  return b;
}

Json::Value ReadShootGun(const std::string& folder, int gun) {
  Json::Value doc = ReadJson(ShootFilePath(folder, gun));
  // A file that is not a JSON object reads as null, which ReadShootBullets treats as missing.
  return doc.isObject() ? doc : Json::Value();
}

std::vector<ShootBullet> ReadShootBullets(const std::string& userFolder,
                                          const std::string& defaultFolder, int gun) {
  Json::Value doc = ReadShootGun(userFolder, gun);
  // If the default file is also unusable, the bullets are read from a null document.
  if (doc.isNull()) doc = ReadShootGun(defaultFolder, gun);
  std::vector<ShootBullet> bullets;
  // Always kShootBullets entries, whatever the file holds.
  for (int b = 0; b < kShootBullets; ++b) bullets.push_back(ShootBulletOf(doc, b));
  return bullets;
}

bool WriteShootBullet(const std::string& folder, int gun, int bullet, const ShootBullet& values,
                      std::string& error) {
  const std::string path = ShootFilePath(folder, gun);
  Json::Value doc;
  // Only a failed read stops here; any other outcome that gives no object starts a new one below.
  if (ReadStoredDocument(path, doc) == StoredRead::kFailed) {
    error = "cannot read " + FileErrorText(path, errno);
    return false;
  }
  if (!doc.isObject()) doc = Json::Value(Json::objectValue);
  Json::Value& events = JSetMember(doc, "Events");
  // Writing bullet 3 to a file that holds one bullet's events first fills bullets 1 and 2 with
  // movement-free bullets.
  const auto first = static_cast<Json::ArrayIndex>(bullet * kShootEventsPerBullet);
  // The bullets before this one that the file lacks become bullets without
  // movement, so that the events keep their places.
  for (Json::ArrayIndex i = JSize(events); i < first; ++i)
    JSetElement(events, i) =
        BulletEvent(static_cast<int>(i % kShootEventsPerBullet), ShootBullet{});
  // Events past this bullet are kept as they are.
  for (int slot = 0; slot < kShootEventsPerBullet; ++slot)
    JSetElement(events, first + static_cast<Json::ArrayIndex>(slot)) = BulletEvent(slot, values);
  if (WriteJson(path, doc) == 0) return true;
  // errno is read straight after the failed write.
  error = "cannot write " + FileErrorText(path, errno);
  return false;
}

bool CopyShootFile(const std::string& from, const std::string& to, bool mustBeDocument,
                   std::string& error) {
  std::string bytes;
  if (!ReadFileBytes(from, bytes)) {
    error = "cannot read " + FileErrorText(from, errno);
    return false;
  }
  // Only import checks the content; the bytes are copied unchanged either way.
  if (mustBeDocument && !IsJsonObjectText(bytes)) {
    error = from + ": not a shooting-assist file";
    return false;
  }
  if (WriteFileAtomic(to, bytes) == 0) return true;
  error = "cannot write " + FileErrorText(to, errno);
  return false;
}

bool ResetShootGun(const std::string& userFolder, const std::string& defaultFolder, int gun,
                   std::string& error) {
  // The default file is copied without the document check.
  return CopyShootFile(ShootFilePath(defaultFolder, gun), ShootFilePath(userFolder, gun), false,
                       error);
}

bool ImportShootGun(const std::string& path, const std::string& userFolder, int gun,
                    std::string& error) {
  // An empty problem text means the path is usable; only then is the file copied.
  error = ExchangeFileProblem(path, true);
  return error.empty() && CopyShootFile(path, ShootFilePath(userFolder, gun), true, error);
}

bool ExportShootGun(const std::string& userFolder, int gun, const std::string& path,
                    std::string& error) {
  error = ExchangeFileProblem(path, false);
  return error.empty() && CopyShootFile(ShootFilePath(userFolder, gun), path, false, error);
}

std::string EnsureShootGuns(const std::string& userFolder, const std::string& defaultFolder) {
  std::string failures;
  const auto fail = [&failures](const std::string& why) {
    failures += (failures.empty() ? "" : "; ") + why;
  };
  for (int gun = 0; gun < kShootGuns; ++gun) {
    const std::string path = ShootFilePath(userFolder, gun);
    Json::Value doc;
    const StoredRead read = ReadStoredDocument(path, doc);
    // A readable file is kept, and a failed read is reported without the file being replaced; any
    // other outcome resets the gun.
    if (read == StoredRead::kRead) continue;
    if (read == StoredRead::kFailed) {
      fail("cannot read " + FileErrorText(path, errno));
      continue;
    }
    DebugOutputF("shooting assist: gun %d is reset from the default data", gun);
    std::string error;
    if (!ResetShootGun(userFolder, defaultFolder, gun, error)) fail(error);
  }
  return failures;
}

// The old bytes are saved first, then the change runs, then the mouse is written. A failed change
// sends nothing and restores nothing.
int ChangeShootGunChecked(const std::string& folder, int gun,
                          const std::function<bool(std::string& error)>& change,
                          const std::function<int()>& writeToMouse, std::string& error) {
  const std::string path = ShootFilePath(folder, gun);
  std::string old;
  if (!ReadFileBytes(path, old)) {
    error = "cannot read " + FileErrorText(path, errno);
    return kShootFileFailed;
  }
  if (!change(error)) return kShootFileFailed;
  const int result = writeToMouse();
  if (result == kCommandSuccess) return result;
  error = "the mouse did not take the shooting-assist data (result " + std::to_string(result) + ")";
  // Puts the saved bytes back. A failed restore is added to the error, and the mouse's result is
  // still returned.
  if (WriteFileAtomic(path, old) != 0)
    error += "; " + path + " could not be put back: " + FileErrorText(path, errno);
  return result;
}
