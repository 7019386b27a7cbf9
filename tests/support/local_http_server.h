#pragma once
// A small HTTP server for tests, on 127.0.0.1 with an ephemeral port. It
// serves one connection at a time on its own thread, records each request
// and answers as told: a body, nothing (the connection is closed), or never
// (the connection is held open until the server stops); a request whose body
// holds a given text can be answered on its own.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The machine's proxy settings must not reach the local server.
inline void ClearProxyEnvironment() {
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    ::unsetenv(name);
}

class LocalHttpServer {
 public:
  enum class Mode { kAnswer, kCloseWithoutBody, kNeverAnswer };

  struct Request {
    std::string head;  // request line and headers
    std::string body;
  };

  LocalHttpServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (::pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
    thread_ = std::thread([this] { Serve(); });
  }
  ~LocalHttpServer() {
    const char c = 0;
    if (::write(stop_[1], &c, 1) < 0) {
    }
    thread_.join();
    ::close(listen_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  void SetMode(Mode mode) { mode_ = mode; }
  void SetAnswer(std::string body, int status = 200) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(body);
    status_ = status;
  }
  // Requests whose body holds part get this body (none: the connection is
  // closed without an answer) instead of the mode's answer.
  void SetAnswerFor(std::string part, std::optional<std::string> body) {
    std::lock_guard lock(mutex_);
    answersFor_.emplace_back(std::move(part), std::move(body));
  }
  // "http://127.0.0.1:<port>"
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Request> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Waits until fd is readable or the server stops; false on stop.
  bool WaitReadable(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
    }
    return !(fds[1].revents & POLLIN);
  }

  void Serve() {
    while (WaitReadable(listen_)) {
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Handle(fd);
      ::close(fd);
    }
  }

  void Handle(int fd) {
    std::string data;
    std::size_t headEnd = std::string::npos;
    std::size_t want = 0;
    char chunk[4096];
    while (true) {
      if (headEnd == std::string::npos) {
        headEnd = data.find("\r\n\r\n");
        if (headEnd != std::string::npos)
          want = headEnd + 4 + ContentLength(data.substr(0, headEnd));
      }
      if (headEnd != std::string::npos && data.size() >= want) break;
      if (!WaitReadable(fd)) return;
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      data.append(chunk, static_cast<std::size_t>(n));
    }
    std::string answer;
    int status = 200;
    Mode mode = mode_;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back({data.substr(0, headEnd), data.substr(headEnd + 4)});
      answer = answer_;
      status = status_;
      for (const auto& [part, body] : answersFor_) {
        if (requests_.back().body.find(part) == std::string::npos) continue;
        mode = body ? Mode::kAnswer : Mode::kCloseWithoutBody;
        answer = body.value_or("");
        break;
      }
    }
    if (mode == Mode::kCloseWithoutBody) return;
    if (mode == Mode::kNeverAnswer) {
      WaitReadable(stop_[0]);  // returns only on stop
      return;
    }
    std::string reply =
        "HTTP/1.1 " + std::to_string(status) +
        " X\r\nConnection: close\r\nContent-Length: " + std::to_string(answer.size()) + "\r\n\r\n" +
        answer;
    std::size_t sent = 0;
    while (sent < reply.size()) {
      const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;  // the client stopped reading
      sent += static_cast<std::size_t>(n);
    }
  }

  static std::size_t ContentLength(const std::string& head) {
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return std::strtoul(head.c_str() + at + 17, nullptr, 10);
  }

  int listen_ = -1;
  int stop_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<Mode> mode_{Mode::kAnswer};
  mutable std::mutex mutex_;
  std::string answer_;
  int status_ = 200;
  std::vector<Request> requests_;
  std::vector<std::pair<std::string, std::optional<std::string>>> answersFor_;
  std::thread thread_;
};
