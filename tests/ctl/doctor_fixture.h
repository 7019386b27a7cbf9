#pragma once
// A small stand-in for the machine that ruvemoctl doctor looks at: a root
// folder with sysfs entries and device nodes of HID devices, udev rule
// folders, /proc entries of processes holding a node, the data folder, a
// sound server's socket and input event nodes. Built clean (one keyboard the
// user may open, the rule installed, a data folder that reads, a sound
// server that answers); each test then breaks one thing.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ctl/doctor/doctor_checks.h"

namespace fs = std::filesystem;

// A sound server's stand-in: a Unix-domain stream socket listening at path
// (its folder made); the descriptor, or -1.
inline int ListenUnix(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                  ::listen(fd, 4) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Members are public: the fault tables break the machine from outside.
class DoctorFixture : public ::testing::Test {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/ruvemo-doctor-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    root_ = dir_ + "/root";
    // The user in question owns none of the files (as root, too): access is
    // decided from mode, group and access list, never by trying an open.
    user_.uid = ::geteuid() + 1000;
    user_.gid = ::getegid() + 1000;
    user_.name = "tester";

    AddHidraw(0, "1A2B", "5055", 1, 0666);
    InstallRule("/usr/lib/udev/rules.d");
    Write(Data() + "keyboard/ProfileList.ini",
          R"({"profilelist":[{"profilename":"profile1","profileUUID":"p1"}],"profileselect":0})");
    Write(Data() + "keyboard/p1.Json", R"({"profilename":"profile1"})");
    Write(root_ + "/dev/input/event0", "", 0644);
    Listen(dir_ + "/run/pipewire-0");
  }

  void TearDown() override {
    if (server_ >= 0) ::close(server_);
    fs::remove_all(dir_);
  }

  // The inputs the doctor gets, pointed at the fixture.
  DoctorInputs Inputs() const {
    DoctorInputs in;
    in.root = root_;
    in.dataFolder = dir_ + "/data/Brivo75";
    in.inputFolder = root_ + "/dev/input";
    in.runtimeFolder = dir_ + "/run";
    in.user = user_;
    in.self = ::getpid();
    in.seatSession = [this] { return seat_; };
    in.receiverLink = [this](const std::string&) { return link_; };
    return in;
  }

  std::string Data() const { return dir_ + "/data/Brivo75/"; }

  static void Write(const std::string& path, const std::string& text, mode_t mode = 0644) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
  }

  // hidraw<n> of a USB HID interface (vendor and product in upper-case hex,
  // as the kernel names them), its USB device and its /dev node.
  void AddHidraw(int n, const std::string& vendor, const std::string& product, int interface,
                 mode_t mode) {
    const std::string usb = root_ + "/sys/devices/usb1/1-" + std::to_string(n + 1);
    const std::string iface =
        usb + "/1-" + std::to_string(n + 1) + ":1." + std::to_string(interface);
    const std::string hid = iface + "/0003:" + vendor + ":" + product + ".000" + std::to_string(n);
    Write(hid + "/uevent", "HID_ID=0003:0000" + vendor + ":0000" + product + "\nHID_NAME=test\n");
    Write(iface + "/bInterfaceNumber", "0" + std::to_string(interface) + "\n");
    AddUsbDevice(n, vendor, product);
    const std::string node = root_ + "/sys/class/hidraw/hidraw" + std::to_string(n);
    fs::create_directories(node);
    fs::create_directory_symlink(hid, node + "/device");
    Write(root_ + "/dev/hidraw" + std::to_string(n), "", mode);
  }

  // A USB device in sysfs (without a HID node unless AddHidraw made one).
  void AddUsbDevice(int n, const std::string& vendor, const std::string& product) {
    const std::string usb = root_ + "/sys/devices/usb1/1-" + std::to_string(n + 1);
    Write(usb + "/idVendor", Lower(vendor) + "\n");
    Write(usb + "/idProduct", Lower(product) + "\n");
    fs::create_directories(root_ + "/sys/bus/usb/devices");
    const std::string link = root_ + "/sys/bus/usb/devices/1-" + std::to_string(n + 1);
    if (!fs::exists(link)) fs::create_directory_symlink(usb, link);
  }

  void InstallRule(const std::string& folder) {
    fs::create_directories(root_ + folder);
    fs::copy_file(std::string(RUVEMO_SOURCE_DIR) + "/platform/udev/70-ruvemo.rules",
                  root_ + folder + "/70-ruvemo.rules", fs::copy_options::overwrite_existing);
  }

  // Process pid holds node (e.g. "/dev/hidraw0") open as descriptor 7.
  void AddHolder(int pid, const std::string& node, const std::string& command) {
    const std::string proc = root_ + "/proc/" + std::to_string(pid);
    fs::create_directories(proc + "/fd");
    fs::create_symlink(node, proc + "/fd/7");
    Write(proc + "/comm", command + "\n");
  }

  // A listening Unix-domain socket at path, open until the test ends.
  void Listen(const std::string& path) {
    server_ = ListenUnix(path);
    ASSERT_GE(server_, 0) << path;
  }

  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  std::string dir_;
  std::string root_;
  UserCredentials user_;
  SeatSession seat_ = SeatSession::kYes;
  ReceiverLink link_ = ReceiverLink::kLinked;
  int server_ = -1;
};

inline std::string Describe(const std::vector<DoctorFinding>& findings) {
  std::string text;
  for (const DoctorFinding& f : findings)
    text += std::string(f.severity == DoctorFinding::Severity::kProblem ? "problem" : "note") +
            " [" + f.area + "] " + f.subject + ": " + f.what + ". " + f.todo + "\n";
  return text;
}
