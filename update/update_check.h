#pragma once
// The update check: one entry for the application and one for each connected
// device, each asked of the update server with a form post, and the statuses
// the settings window shows for them. Nothing is downloaded or run here: the
// check only tells whether newer software or firmware exists.

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "devices/interface_catalogue.h"
#include "update/http_client.h"

// False in a build configured with RUVEMO_UPDATE_CHECK=OFF: CheckEntry then
// sends nothing and every entry stays unanswered.
#if RUVEMO_UPDATE_CHECK
inline constexpr bool kUpdateCheckBuilt = true;
#else
inline constexpr bool kUpdateCheckBuilt = false;
#endif

// The update address when the settings file names none: scheme, host and
// optionally the port. The request path is added to it.
inline constexpr const char* kDefaultUpdateAddress = "https://update.ruvemo.org";
inline constexpr const char* kUpdateRequestPath = "/api/updates";
// The settings file's key of the update address (section "General").
inline constexpr const char* kUpdateAddressKey = "UpdateAddress";
// Bytes of the buffer an answer is read into.
inline constexpr std::size_t kUpdateAnswerCapacity = 102400;

// The statuses of a list item.
enum UpdateItemStatus : int {
  kItemOlder = 0,
  kItemNeedsUpdate = 1,
  kItemNeedsUpdateToo = 2,
  kItemDownloadWaiting = 3,
  kItemDownloading = 4,
  kItemDownloaded = 5,
  kItemUpdating = 6,
  kItemUpToDate = 7,
  kItemUpdateFailed = 8,
};
// The language id an item shows for its status; empty for an unknown one.
const char* ItemStatusTextId(int status);

// The overall status of a check.
enum UpdateOverallStatus : int {
  kOverallChecking = 0,
  kOverallUpdatesAvailable = 1,
  kOverallNoUpdateInfo = 2,
  kOverallUpToDate = 4,
};
const char* OverallStatusTextId(int status);

// One row of the product table with the installed version.
struct UpdateEntry {
  int integer1 = 0;  // 0: decimal version (the application), else hexadecimal (firmware)
  int integer2 = 0;
  std::string vendor;
  std::string modelCode;
  std::string productName;
  std::string displayName;
  std::string versionText;
  int installed = 0;

  bool Hexadecimal() const { return integer1 != 0; }
  bool IsApplication() const;
};

// Vendor_Integer1_ModelCode_ProductName_Integer2.
std::string AppKey(const UpdateEntry& entry);
// A version text with its dots removed, read as leading decimal digits (0
// when there are none).
int VersionNumberFromText(const std::string& text);
// This build's version as a number ("0.1.0" gives 10).
int InstalledAppVersion();
// This build's version as the application row of the check shows it ("V0.1.0").
std::string InstalledAppVersionText();
// The entries to check: the device rows of the product table with the
// firmware versions given for them in table order (0: not connected), then the
// application with this build's version; rows at 0 are left out.
std::vector<UpdateEntry> MakeUpdateEntries(const std::vector<int>& deviceVersions);
// The device kind of each device row of the product table, in the order
// MakeUpdateEntries takes their versions: mouse, keyboard, mouse pad.
inline constexpr std::array<int, 3> kProductDeviceKinds = {2, 1, 3};
static_assert(kProductDeviceKinds.size() + 1 == std::tuple_size_v<decltype(kProducts)>);

// The update address of the settings file, else kDefaultUpdateAddress.
std::string ReadUpdateAddress(const std::string& settingsPath);
// address (trailing '/' dropped) + kUpdateRequestPath.
std::string UpdateUrl(const std::string& address);

// Whether the settings window checks for updates each time it opens: the
// user's answer to the window's question, kept in the settings file (section
// "General"). Until the user answered, nothing is asked of the server unless
// the user starts a check.
inline constexpr const char* kCheckOnOpenKey = "UpdateCheckOnOpen";
enum class CheckOnOpen { kNotAsked, kYes, kNo };
// "true" or "1" is yes, "false" or "0" no; a missing file or key, or any
// other value, is not asked yet.
CheckOnOpen ReadCheckOnOpen(const std::string& settingsPath);
// Keeps the answer, the file's other settings as they were; false (the file
// unchanged) when it cannot be written.
bool WriteCheckOnOpen(const std::string& settingsPath, bool check);

// What the server said about one entry.
struct CheckResult {
  int status = kItemUpToDate;
  std::string name;  // kNoLinkServer when nothing could be sent
  std::string installedText;
  std::string versionName;
  std::string offeredText;
  std::string downloadLocation;
  std::string localFile;
};

// The installed version as a list item shows it before an answer: "V%04x"
// for hexadecimal entries, the version text for the application.
std::string InstalledText(const UpdateEntry& entry);

// Posts "app_key=<key>&version=<version>" and a zero byte to url and reads
// the answer. An empty name tells that the entry was not answered (not
// JSON, no "name", no body, cancelled); the rest is then empty too.
CheckResult CheckEntry(const std::string& url, const std::string& appKey, int installed,
                       bool hexadecimal, CHttpCancel* cancel = nullptr);

// One list item of the settings window.
struct UpdateItem {
  std::string name;
  std::string installedText;
  std::string offeredText;
  std::string userData;  // the download location
  int status = kItemUpToDate;
  bool tickEnabled = false;
  bool ticked = false;
  // The server answered for the entry (false before the answer, and when
  // the server could not be reached or gave no usable answer).
  bool answered = false;
};

// The check of every entry on a thread of its own. The callbacks run on that
// thread: the settings window moves what they carry to its own thread.
class CCheckWorker {
 public:
  struct Callbacks {
    std::function<void(int overall)> overall;
    // Item index and its new state: all items first, then each as it is
    // answered, then the final tick boxes.
    std::function<void(std::size_t index, const UpdateItem& item)> item;
  };

  CCheckWorker() = default;
  ~CCheckWorker() { Stop(); }
  CCheckWorker(const CCheckWorker&) = delete;
  CCheckWorker& operator=(const CCheckWorker&) = delete;

  // Starts a check of entries against url; updateTimePath (may be empty) is
  // rewritten with today's date when the check has run to its end. False
  // while a check runs.
  bool Start(std::string url, std::vector<UpdateEntry> entries, std::string updateTimePath,
             Callbacks callbacks);
  // Cancels a request in progress and waits for the thread; returns within
  // about 100 ms. The callbacks are not called after Stop returns.
  void Stop();
  bool Running() const { return running_.load(); }

  // The results in entry order, valid once the check has ended.
  const std::vector<CheckResult>& Results() const { return results_; }
  int Overall() const { return overall_.load(); }

 private:
  void Run();

  std::thread thread_;
  CHttpCancel cancel_;
  std::atomic<bool> running_{false};
  std::atomic<int> overall_{kOverallChecking};
  std::string url_;
  std::vector<UpdateEntry> entries_;
  std::string updateTimePath_;
  Callbacks callbacks_;
  std::vector<CheckResult> results_;
};

// The overall status of items after a check with failures unreachable
// entries out of entryCount.
int OverallStatusOf(const std::vector<UpdateItem>& items, std::size_t failures,
                    std::size_t entryCount);

// The date text of updatetime.config; when it has none, today's date is
// written and returned.
std::string KeptUpdateDate(const std::string& path);
