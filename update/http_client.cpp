// The HTTP client: one libcurl easy handle per call, driven through a multi
// handle so that a cancel from another thread wakes the wait at once.

#include "update/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/debug_output.h"

namespace {

std::mutex gSettingsMutex;
HttpClientSettings gSettings = DefaultHttpClientSettings();
std::atomic<int> gLastError{kHttpErrorNone};

// The longest a wait inside a transfer lasts before libcurl's own time-outs
// are looked at again; a cancel wakes it earlier.
constexpr int kMaxPollMs = 1000;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  char* buffer;
  std::size_t limit;  // bytes that may be written
  std::size_t total = 0;
  bool cut = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  const size_t room = sink->limit - sink->total;
  const size_t take = std::min(n, room);
  if (take > 0) std::memcpy(sink->buffer + sink->total, data, take);
  sink->total += take;
  if (take < n) {
    // The buffer is full: stop the transfer instead of reading what cannot
    // be kept.
    sink->cut = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

std::string UpperAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Registers a running multi handle with a cancel object for the length of a
// transfer, so that Cancel() can wake its wait.
class CHttpCancelScope {
 public:
  CHttpCancelScope(CHttpCancel* cancel, CURLM* multi) : cancel_(cancel) {
    if (!cancel_) return;
    std::lock_guard lock(cancel_->mutex_);
    cancel_->multi_ = multi;
  }
  ~CHttpCancelScope() {
    if (!cancel_) return;
    std::lock_guard lock(cancel_->mutex_);
    cancel_->multi_ = nullptr;
  }
  CHttpCancelScope(const CHttpCancelScope&) = delete;
  CHttpCancelScope& operator=(const CHttpCancelScope&) = delete;

 private:
  CHttpCancel* cancel_;
};

void CHttpCancel::Cancel() {
  cancelled_.store(true);
  std::lock_guard lock(mutex_);
  if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

HttpClientSettings DefaultHttpClientSettings() {
  HttpClientSettings settings;
  settings.userAgent = std::string("Ruvemo/") + RUVEMO_VERSION;
  return settings;
}

void HttpClientInit() { SetHttpClientSettings(DefaultHttpClientSettings()); }

void SetHttpClientSettings(const HttpClientSettings& settings) {
  std::lock_guard lock(gSettingsMutex);
  gSettings = settings;
}

int HttpLastError() { return gLastError.load(); }

std::string HttpLastErrorText() {
  const int error = gLastError.load();
  switch (error) {
    case kHttpErrorNone:
      return "no error";
    case kHttpErrorCancelled:
      return "cancelled";
    case kHttpErrorEmptyUrl:
      return "empty address";
    case kHttpErrorBadMethod:
      return "method other than GET or POST";
    default:
      if (error >= kHttpErrorTransport)
        return curl_easy_strerror(static_cast<CURLcode>(error - kHttpErrorTransport));
      return "error " + std::to_string(error);
  }
}

int HttpRequest(const std::string& method, const std::string& url, const uint8_t* body,
                int32_t bodyLength, char* response, std::size_t capacity, CHttpCancel* cancel) {
  if (url.empty()) {
    gLastError = kHttpErrorEmptyUrl;
    return kHttpNotPrepared;
  }
  const std::string verb = UpperAscii(method);
  if (verb != "GET" && verb != "POST") {
    gLastError = kHttpErrorBadMethod;
    return kHttpNotPrepared;
  }
  if (bodyLength < 0 || (bodyLength > 0 && !body)) bodyLength = 0;
  HttpClientSettings settings;
  {
    std::lock_guard lock(gSettingsMutex);
    settings = gSettings;
  }
  InitCurlOnce();
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    gLastError = kHttpErrorTransport + CURLE_OUT_OF_MEMORY;
    return kHttpNotPrepared;
  }

  Sink sink{response, response && capacity > 0 ? capacity - 1 : 0};
  // The header block is the same for GET and POST. "Expect:" keeps libcurl
  // from waiting for a "100 Continue" before a larger body.
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  headers = curl_slist_append(headers, "Accept:application/prs.Tomel.v1+json");
  headers = curl_slist_append(headers, "Expect:");
  if (bodyLength == 0 && verb == "GET") headers = curl_slist_append(headers, "Content-Length: 0");

  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.userAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
  // A cancelled request whose host name is still being looked up returns at
  // once; the look-up's thread ends on its own.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
#endif
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
  // Sending and receiving: give up when fewer than one byte a second moved
  // for the stall time.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, settings.transferStallMs / 1000));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  if (verb == "POST" || bodyLength > 0) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodyLength));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                     bodyLength > 0 ? static_cast<const void*>(body) : "");
    if (verb == "GET") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
  }

  CURLcode code = CURLE_OK;
  bool cancelled = false;
  curl_multi_add_handle(multi, easy);
  {
    CHttpCancelScope scope(cancel, multi);
    int running = 1;
    while (running) {
      if (cancel && cancel->Cancelled()) {
        cancelled = true;
        break;
      }
      CURLMcode mcode = curl_multi_perform(multi, &running);
      if (mcode == CURLM_OK && running)
        mcode = curl_multi_poll(multi, nullptr, 0, kMaxPollMs, nullptr);
      if (mcode != CURLM_OK) {
        code = CURLE_OUT_OF_MEMORY;
        break;
      }
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
      if (msg->msg == CURLMSG_DONE) code = msg->data.result;
  }
  long requestSize = 0;
  curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestSize);
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);

  if (cancelled) {
    gLastError = kHttpErrorCancelled;
    return kHttpCancelled;
  }
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && sink.cut)) {
    gLastError = kHttpErrorTransport + code;
    DebugOutputF("HTTP %s %s: %s", verb.c_str(), url.c_str(), curl_easy_strerror(code));
    if (requestSize == 0 && sink.total == 0) {
      // Nothing was sent: leave the marker, as far as the buffer holds it.
      const std::size_t n = std::min(std::strlen(kNoLinkServer), sink.limit);
      if (n > 0) std::memcpy(response, kNoLinkServer, n);
      return 0;
    }
  }
  return static_cast<int>(sink.total);
}
