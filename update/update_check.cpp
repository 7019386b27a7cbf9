/*
 * Builds the update-check entries from the product table and this build's version, asks the update
 * server about each one with a form post through HttpRequest, and turns the JSON answers into list
 * items and an overall status. CCheckWorker::Start copies its inputs into members, resets the
 * shared CHttpCancel and runs Run on a new thread. Run emits every item with its installed text,
 * checks the entries in order and emits each result, then sets the tick boxes, writes today's date
 * and reports the overall status. Stop cancels through the same CHttpCancel and joins the thread.
 */
#include "update/update_check.h"

#include <json/json.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/debug_output.h"
#include "profiles/data_folders.h"
#include "profiles/json_access.h"
#include "profiles/small_config.h"

namespace {

// Reads text as a number in base, clamped to what the server version may
// be: hexadecimal texts to 32 bits unsigned, decimal ones to 32 bits signed.
// The result is then taken as a signed 32-bit number.
int32_t ServerVersion(const std::string& text, bool hexadecimal) {
  // Cleared so that ERANGE can only come from this strtoull call.
  errno = 0;
  if (hexadecimal) {
    unsigned long long value = std::strtoull(text.c_str(), nullptr, 16);
    // Example: "1ffffffff" is above UINT32_MAX and becomes 0xffffffff, which the cast to int32_t
    // turns into -1; "0103" gives 259.
    if (errno == ERANGE || value > UINT32_MAX) value = UINT32_MAX;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }
  // Texts with no leading digits give 0; "3000000000" is clamped to INT32_MAX.
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int32_t>(value);
}

std::string Format(const char* format, int value) {
  // 24 bytes hold any int in the "%x", "%d", "V%d" and "V%04x" formats used here.
  char text[24];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void Today(int& year, int& month, int& day) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's struct, so calls from the worker thread share no static result.
  localtime_r(&now, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

bool WriteToday(const std::string& path) {
  int year = 0, month = 0, day = 0;
  Today(year, month, day);
  return WriteUpdateDate(path, year, month, day);
}

}  // namespace

const char* ItemStatusTextId(int status) {
  // Indexed by status value, so statuses 1 and 2 share one id; the range check keeps the index
  // inside the nine ids.
  static const char* const ids[] = {"LessUpdateText",   "NeedUpdateText",  "NeedUpdateText",
                                    "DownloadWaitText", "DownloadIngText", "DownloadOkText",
                                    "UpdateIngText",    "UpdateOkText",    "UpdateFailText"};
  if (status < 0 || status > kItemUpdateFailed) return "";
  return ids[status];
}

const char* OverallStatusTextId(int status) {
  switch (status) {
    case kOverallChecking:
      return "GetUpdateInfoText";
    case kOverallUpdatesAvailable:
      return "HaveUpdateInfoText";
    case kOverallNoUpdateInfo:
      return "NoUpdateInfoText";
    case kOverallUpToDate:
      return "UpdateIsLastText";
  }
  // Values outside the enumerators, such as 3, fall through to here.
  return "";
}

// The application is the product table's last row, recognised by its model code.
bool UpdateEntry::IsApplication() const { return modelCode == kProducts.back().modelCode; }

std::string AppKey(const UpdateEntry& entry) {
  // Example: vendor "V", integer1 0, model code "M", product "P", integer2 5 give "V_0_M_P_5".
  return entry.vendor + "_" + std::to_string(entry.integer1) + "_" + entry.modelCode + "_" +
         entry.productName + "_" + std::to_string(entry.integer2);
}

int VersionNumberFromText(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != '.') digits += c;
  // "0.1.0" becomes "010" and so 10; "1.2a" becomes "12a" and reads as 12.
  long long value = std::strtoll(digits.c_str(), nullptr, 10);
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int>(value);
}

int InstalledAppVersion() { return VersionNumberFromText(RUVEMO_VERSION); }

std::string InstalledAppVersionText() { return std::string("V") + RUVEMO_VERSION; }

std::vector<UpdateEntry> MakeUpdateEntries(const std::vector<int>& deviceVersions) {
  std::vector<UpdateEntry> entries;
  for (std::size_t row = 0; row < kProducts.size(); ++row) {
    const ProductEntry& product = kProducts[row];
    UpdateEntry entry{
        product.integer1,    product.integer2,    product.vendor,      product.modelCode,
        product.productName, product.displayName, product.versionText, 0};
    // The last row ignores deviceVersions; device rows take the version at their own index, and
    // rows past the vector's end keep 0.
    if (row + 1 == kProducts.size()) {
      // The application row: this build's version.
      entry.installed = InstalledAppVersion();
      entry.versionText = InstalledAppVersionText();
    } else if (row < deviceVersions.size()) {
      entry.installed = deviceVersions[row];
    }
    // Dropping rows at 0 means entry indices need not match product-table rows.
    if (entry.installed != 0) entries.push_back(std::move(entry));
  }
  return entries;
}

std::string ReadUpdateAddress(const std::string& settingsPath) {
  const std::string address = ReadIniValue(settingsPath, "General", kUpdateAddressKey);
  return address.empty() ? kDefaultUpdateAddress : address;
}

std::string UpdateUrl(const std::string& address) {
  std::string url = address;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + kUpdateRequestPath;
}

CheckOnOpen ReadCheckOnOpen(const std::string& settingsPath) {
  const std::string value = ReadIniValue(settingsPath, "General", kCheckOnOpenKey);
  // strcasecmp accepts "TRUE" or "True"; "yes" counts as not asked.
  if (strcasecmp(value.c_str(), "true") == 0 || value == "1") return CheckOnOpen::kYes;
  if (strcasecmp(value.c_str(), "false") == 0 || value == "0") return CheckOnOpen::kNo;
  return CheckOnOpen::kNotAsked;
}

bool WriteCheckOnOpen(const std::string& settingsPath, bool check) {
  return WriteIniValues(settingsPath, "General", {{kCheckOnOpenKey, check ? "true" : "false"}});
}

std::string InstalledText(const UpdateEntry& entry) {
  // Example: installed 0x12 is shown as "V0012".
  return entry.Hexadecimal() ? Format("V%04x", entry.installed) : entry.versionText;
}

CheckResult CheckEntry(const std::string& url, const std::string& appKey, int installed,
                       bool hexadecimal, CHttpCancel* cancel) {
  CheckResult result;
  // The default result has an empty name, which Run treats as unanswered.
  if (!kUpdateCheckBuilt) return result;
  const std::string version = hexadecimal ? Format("%x", installed) : std::to_string(installed);
  std::string body = "app_key=" + appKey + "&version=" + version;
  // body.size() now counts the zero byte, so the posted length is the text length plus one.
  body.push_back('\0');  // the server expects the terminator as part of the body
  // Restores the default settings before every request, replacing any set elsewhere.
  HttpClientInit();
  // The zero fill plus HttpRequest's capacity - 1 limit ensure the text read below ends inside the
  // buffer.
  auto answer = std::make_unique<char[]>(kUpdateAnswerCapacity);  // zero-filled
  const int received =
      HttpRequest("POST", url, reinterpret_cast<const uint8_t*>(body.data()),
                  static_cast<int32_t>(body.size()), answer.get(), kUpdateAnswerCapacity, cancel);
  if (received == kHttpCancelled || received == kHttpNotPrepared) return result;
  const std::string text(answer.get());
  // A zero count with text is the kNoLinkServer marker; it is not JSON, so the parse below fails
  // and the marker stays as the name for Run to count.
  if (received == 0) result.name = text;

  Json::Value doc;
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &doc, &errors)) return result;
  result.downloadLocation = JString(JMember(doc, "path"));
  result.name = JString(JMember(doc, "name"));
  // An answer without a name is no answer.
  if (result.name.empty()) return CheckResult{};
  result.versionName = JString(JMember(doc, "version_name"));
  const std::string offered = JString(JMember(doc, "version"));
  int32_t server = 0;
  // Example: installed 0x0102 with "version" "0103" shows "V0102" and "V0103", and 259 > 258 marks
  // it as needing an update.
  if (hexadecimal) {
    result.offeredText = "V" + offered;
    server = ServerVersion(offered, true);
    result.installedText = Format("V%04x", installed);
  } else {
    result.offeredText = result.versionName;
    server = ServerVersion(offered, false);
    result.installedText = Format("V%d", installed);
  }
  // An equal or lower server version gives kItemUpToDate, never kItemOlder.
  result.status = server > installed ? kItemNeedsUpdate : kItemUpToDate;
  return result;
}

int OverallStatusOf(const std::vector<UpdateItem>& items, std::size_t failures,
                    std::size_t entryCount) {
  // Only items offering something (neither up to date nor older) count as updates available.
  for (const UpdateItem& item : items)
    if (item.status != kItemUpToDate && item.status != kItemOlder) return kOverallUpdatesAvailable;
  // With no entries, 0 == 0 gives kOverallNoUpdateInfo.
  return failures == entryCount ? kOverallNoUpdateInfo : kOverallUpToDate;
}

std::string KeptUpdateDate(const std::string& path) {
  std::string date = ReadUpdateDate(path);
  if (!date.empty()) return date;
  int year = 0, month = 0, day = 0;
  Today(year, month, day);
  // Today's date is returned even when writing it fails.
  if (!WriteUpdateDate(path, year, month, day))
    DebugOutputF("update date: %s cannot be written", path.c_str());
  return FormatUpdateDate(year, month, day);
}

bool CCheckWorker::Start(std::string url, std::vector<UpdateEntry> entries,
                         std::string updateTimePath, Callbacks callbacks) {
  if (running_.load()) return false;
  // A finished previous thread must be joined before thread_ is assigned, or the assignment would
  // terminate the program.
  if (thread_.joinable()) thread_.join();
  url_ = std::move(url);
  entries_ = std::move(entries);
  updateTimePath_ = std::move(updateTimePath);
  callbacks_ = std::move(callbacks);
  results_.clear();
  // Clears a cancel left by an earlier Stop, which would otherwise end the new check at once.
  cancel_.Reset();
  overall_ = kOverallChecking;
  // Set before the thread starts, so a second Start straight after returns false.
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void CCheckWorker::Stop() {
  // Cancelling before the join wakes a request waiting in libcurl's poll.
  cancel_.Cancel();
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

void CCheckWorker::Run() {
  auto emitItem = [this](std::size_t index, const UpdateItem& item) {
    if (callbacks_.item && !cancel_.Cancelled()) callbacks_.item(index, item);
  };
  if (callbacks_.overall) callbacks_.overall(kOverallChecking);
  std::vector<UpdateItem> items;
  for (const UpdateEntry& entry : entries_) {
    UpdateItem item;
    item.name = entry.IsApplication() ? "AP" : entry.displayName;
    item.installedText = InstalledText(entry);
    items.push_back(item);
    emitItem(items.size() - 1, item);
  }

  std::size_t failures = 0;
  // k indexes both entries_ and items; results_ gets one result per finished entry, so a cancel
  // leaves it short.
  for (std::size_t k = 0; k < entries_.size() && !cancel_.Cancelled(); ++k) {
    const UpdateEntry& entry = entries_[k];
    CheckResult result =
        CheckEntry(url_, AppKey(entry), entry.installed, entry.Hexadecimal(), &cancel_);
    // A cancelled request leaves its item as first emitted and adds no result.
    if (cancel_.Cancelled()) break;
    // Only the unreachable-server marker counts as a failure; unparsable answers are unanswered
    // but not failures.
    if (strcasecmp(result.name.c_str(), kNoLinkServer) == 0) {
      ++failures;
      result.name.clear();
    }
    const bool answered = !result.name.empty();
    if (!answered) {
      // Unanswered: the item keeps what it showed.
      result.status = kItemUpToDate;
      result.offeredText.clear();
      result.installedText = InstalledText(entry);
    }
    // The name is replaced by the display name whether answered or not, and the local file path is
    // built from it.
    result.name = entry.displayName;
    result.localFile = UpdateFolder() + result.name + ".exe";
    UpdateItem& item = items[k];
    item.installedText = result.installedText;
    item.offeredText = result.status == kItemUpToDate ? std::string() : result.offeredText;
    item.status = result.status;
    item.userData = result.downloadLocation;
    item.answered = answered;
    emitItem(k, item);
    results_.push_back(std::move(result));
  }

  if (!cancel_.Cancelled()) {
    for (std::size_t k = 0; k < items.size(); ++k) {
      UpdateItem& item = items[k];
      const bool offered = item.status != kItemUpToDate && item.status != kItemOlder;
      // Items with an offer are both tickable and ticked; all others are neither.
      item.tickEnabled = item.ticked = offered;
      emitItem(k, item);
    }
    if (!updateTimePath_.empty() && !WriteToday(updateTimePath_))
      DebugOutputF("update date: %s cannot be written", updateTimePath_.c_str());
    overall_ = OverallStatusOf(items, failures, entries_.size());
    if (callbacks_.overall) callbacks_.overall(overall_.load());
  }
  // Cleared last, after results_ and overall_ are set, so Running() being false means both are
  // final.
  running_ = false;
}
