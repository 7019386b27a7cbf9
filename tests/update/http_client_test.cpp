// The HTTP client against a server of the test's own on 127.0.0.1.

#include "update/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/local_http_server.h"

namespace {

using namespace std::chrono_literals;

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearProxyEnvironment();
    HttpClientInit();
  }

  int Request(const std::string& method, const std::string& url, const std::string& body,
              std::vector<char>& response, CHttpCancel* cancel = nullptr) {
    // Zeroing before each call lets EXPECT_STREQ read the answer as a C string, and stops an
    // earlier answer from showing through when a loop reuses the buffer.
    std::fill(response.begin(), response.end(), 0);
    return HttpRequest(method, url, reinterpret_cast<const uint8_t*>(body.data()),
                       static_cast<int32_t>(body.size()), response.data(), response.size(), cancel);
  }

  // An address on which nothing listens.
  static std::string DeadAddress() {
    // The server takes a port while it lives and gives it up at the end of the inner scope, so the
    // returned address pointed at a listener a moment ago and has none now.
    std::string address;
    {
      LocalHttpServer gone;
      address = gone.Address();
    }
    return address;
  }

  LocalHttpServer server_;
  std::vector<char> response_ = std::vector<char>(1024);
};

TEST_F(HttpClientTest, PostCarriesBodyAndHeadersAndReturnsTheAnswerWhateverItsStatus) {
  server_.SetAnswer("{\"name\":\"x\"}", 404);
  // The explicit length keeps the trailing zero byte: 19 visible characters plus the zero make 20,
  // which is why Content-Length must read 20 below.
  const std::string body("app_key=K&version=5\0", 20);
  const int n = Request("post", server_.Address() + "/api/updates", body, response_);
  // 12 is the length of {"name":"x"}; the 404 status does not stop the body from being returned.
  EXPECT_EQ(n, 12);
  EXPECT_STREQ(response_.data(), "{\"name\":\"x\"}");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].head.rfind("POST /api/updates HTTP/1.1\r\n", 0), 0u) << requests[0].head;
  EXPECT_EQ(requests[0].body, body);
  for (const char* header :
       {"\r\nContent-Length: 20", "\r\nContent-Type: application/x-www-form-urlencoded",
        "\r\nAccept:application/prs.Tomel.v1+json", "\r\nUser-Agent: Ruvemo/"})
    EXPECT_NE(requests[0].head.find(header), std::string::npos) << header << requests[0].head;
  EXPECT_EQ(requests[0].head.find("Expect:"), std::string::npos);
}

TEST_F(HttpClientTest, EmptyBodyStillSaysContentLengthZero) {
  // Requests pile up on the server, so each pass reads the newest one. The lowercase "get" must go
  // out as "GET".
  for (const char* method : {"POST", "get"}) {
    Request(method, server_.Address() + "/", "", response_);
    const auto requests = server_.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().head.rfind(
                  std::string(method == std::string("get") ? "GET" : "POST") + " / ", 0),
              0u);
    EXPECT_NE(requests.back().head.find("\r\nContent-Length: 0"), std::string::npos)
        << requests.back().head;
    EXPECT_TRUE(requests.back().body.empty());
  }
}

TEST_F(HttpClientTest, RequestsThatCannotBePreparedLeaveTheBufferAlone) {
  struct Case {
    const char* method;
    std::string url;
    int error;
  };
  // An empty URL, or a method other than POST or GET (including an empty one), is refused before
  // anything is sent. The 'z' fill then shows that the buffer was not written.
  const Case cases[] = {{"POST", "", kHttpErrorEmptyUrl},
                        {"PUT", server_.Address(), kHttpErrorBadMethod},
                        {"", server_.Address(), kHttpErrorBadMethod}};
  for (const auto& c : cases) {
    std::fill(response_.begin(), response_.end(), 'z');
    EXPECT_EQ(HttpRequest(c.method, c.url, nullptr, 0, response_.data(), response_.size()),
              kHttpNotPrepared);
    EXPECT_EQ(HttpLastError(), c.error);
    EXPECT_EQ(response_[0], 'z');
  }
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(HttpClientTest, NothingSentLeavesTheMarker) {
  // The three ways nothing gets sent are nothing listening, a scheme other than http, and a URL
  // that cannot be parsed. Each returns 0, writes the kNoLinkServer text, and sets an error at or
  // above kHttpErrorTransport.
  for (const std::string& url : {DeadAddress() + "/api/updates", std::string("ftp://127.0.0.1/x"),
                                 std::string("http://[::1")}) {
    EXPECT_EQ(Request("POST", url, "a=1", response_), 0) << url;
    EXPECT_STREQ(response_.data(), kNoLinkServer) << url;
    EXPECT_GE(HttpLastError(), kHttpErrorTransport) << url;
  }
}

TEST_F(HttpClientTest, ServerThatClosesWithoutAnswerGivesAnEmptyBuffer) {
  // The server closes the connection without a body: the result is 0 bytes and an empty string,
  // not the marker.
  server_.SetMode(LocalHttpServer::Mode::kCloseWithoutBody);
  EXPECT_EQ(Request("POST", server_.Address() + "/", "a=1", response_), 0);
  EXPECT_STREQ(response_.data(), "");
}

TEST_F(HttpClientTest, LongAnswerIsCutInsideTheBuffer) {
  server_.SetAnswer(std::string(1 << 20, 'a'));
  // A guard zone behind the part the client is given.
  std::vector<char> buffer(1024 + 64, 0);
  // Only 1024 of the 1088 bytes are offered, so 1023 answer bytes plus a terminator fill them. The
  // loop checks that the terminator and the 64-byte guard zone are zero.
  const int n = HttpRequest("GET", server_.Address() + "/", nullptr, 0, buffer.data(), 1024);
  EXPECT_EQ(n, 1023);
  EXPECT_EQ(std::string(buffer.data()), std::string(1023, 'a'));
  for (std::size_t i = 1023; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0) << i;

  // A buffer of one byte keeps only its terminator, also for the marker.
  char one[2] = {0, 'z'};
  // With size 1, both a real answer and the marker shrink to the terminator alone, and one[1]
  // stays 'z'.
  EXPECT_EQ(HttpRequest("GET", server_.Address() + "/", nullptr, 0, one, 1), 0);
  EXPECT_EQ(HttpRequest("GET", DeadAddress() + "/", nullptr, 0, one, 1), 0);
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(one[1], 'z');
}

TEST_F(HttpClientTest, CancelEndsAWaitForAServerThatNeverAnswers) {
  server_.SetMode(LocalHttpServer::Mode::kNeverAnswer);
  CHttpCancel cancel;
  std::chrono::steady_clock::time_point cancelledAt;
  // The cancel comes 300 ms in, while the server holds the connection open. The checks below
  // require the request to return within 100 ms of it, after the server saw exactly one request.
  std::thread canceller([&] {
    std::this_thread::sleep_for(300ms);
    cancelledAt = std::chrono::steady_clock::now();
    cancel.Cancel();
  });
  const int n = Request("POST", server_.Address() + "/", "a=1", response_, &cancel);
  const auto returnedAt = std::chrono::steady_clock::now();
  canceller.join();
  EXPECT_EQ(n, kHttpCancelled);
  EXPECT_EQ(HttpLastError(), kHttpErrorCancelled);
  EXPECT_LT(returnedAt - cancelledAt, 100ms);
  EXPECT_EQ(server_.Requests().size(), 1u);

  // A request given a cancel that was already used does not start.
  EXPECT_EQ(Request("POST", server_.Address() + "/", "a=1", response_, &cancel), kHttpCancelled);
}

}  // namespace
