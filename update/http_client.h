#pragma once
// A small synchronous HTTP client on libcurl. One call sends one request and
// collects the answer body into the caller's buffer; nothing outlives a call.
// The status code is never looked at: whatever body the server sends is the
// answer. When no request could be sent at all the buffer starts with the
// marker "NO_LINK_SERVER".
//
// Proxies come from the standard environment variables (http_proxy,
// https_proxy, no_proxy, all_proxy), which libcurl reads itself. https is
// verified against the system's certificate store; plain http is used only
// where the address says http. Redirects are not followed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

// The marker left in the buffer when nothing could be sent.
inline constexpr const char* kNoLinkServer = "NO_LINK_SERVER";

// The values of HttpLastError(). Failures of the transfer itself are
// kHttpErrorTransport + the libcurl result code.
inline constexpr int kHttpErrorNone = 0;
inline constexpr int kHttpErrorCancelled = 1;
inline constexpr int kHttpErrorEmptyUrl = 3;
inline constexpr int kHttpErrorBadMethod = 87;
inline constexpr int kHttpErrorTransport = 1000;

// What HttpRequest returns besides a byte count.
inline constexpr int kHttpNotPrepared = -1;
inline constexpr int kHttpCancelled = -2;

// The client's settings; HttpClientInit restores these values.
struct HttpClientSettings {
  std::string userAgent;
  long connectTimeoutMs = 60000;
  // Sending and receiving each give up when no byte moved for this long.
  long transferStallMs = 30000;
};
HttpClientSettings DefaultHttpClientSettings();

// Lets another thread stop a request: Cancel() makes the request that uses
// this object (or the next one) return kHttpCancelled at once.
class CHttpCancel {
 public:
  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }
  void Reset() { cancelled_.store(false); }

 private:
  friend class CHttpCancelScope;
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  void* multi_ = nullptr;  // the running request's libcurl multi handle
};

void HttpClientInit();
void SetHttpClientSettings(const HttpClientSettings& settings);

// Sends method ("GET" or "POST", any case) to url with the body bytes as
// they are, and copies the answer body into response (capacity bytes, which
// the caller has zero-filled). At most capacity - 1 bytes are written, so the
// text always ends with a zero byte inside the buffer; a longer answer is cut.
// Returns the number of bytes written (0 or more), kHttpNotPrepared for an
// empty url or another method (response untouched), or kHttpCancelled.
// Nothing sent: returns 0 with kNoLinkServer at the start of response.
int HttpRequest(const std::string& method, const std::string& url, const uint8_t* body,
                int32_t bodyLength, char* response, std::size_t capacity,
                CHttpCancel* cancel = nullptr);

// The most recent failure (values above) and a readable text for it.
int HttpLastError();
std::string HttpLastErrorText();
