#pragma once
// Another program on a node of the virtual HID bus: its own connection to
// the node's socket, over which it writes requests. The device answers every
// connection alike, so the program under test sees these answers too.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class BusPeer {
 public:
  explicit BusPeer(const std::string& socketPath) {
    fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd_ < 0 || socketPath.size() >= sizeof addr.sun_path) return;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~BusPeer() {
    if (fd_ >= 0) ::close(fd_);
  }
  BusPeer(const BusPeer&) = delete;
  BusPeer& operator=(const BusPeer&) = delete;

  bool Connected() const { return connected_; }
  // Writes one output report (report id first).
  bool Write(const uint8_t* report, size_t size) {
    std::vector<uint8_t> message(size + 1);
    message[0] = 0x01;  // output report
    std::memcpy(message.data() + 1, report, size);
    return ::send(fd_, message.data(), message.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(message.size());
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};
