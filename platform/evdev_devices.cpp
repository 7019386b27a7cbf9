/*
 * Opens the evdev nodes of an input folder as CEvdevSource objects and builds the uinput output
 * that passes lock keys and pointer events on. OpenInputDevices classifies each node with
 * ClassesOf and keeps only nodes with at least one class, leaving out the program's own output
 * device. Each source owns its descriptor and libevdev handle. Next hands out events and enters
 * libevdev's sync mode when events were dropped, staying there until the catch-up has been read.
 */
#include "platform/evdev_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/debug_output.h"

namespace {

struct EvdevFree {
  void operator()(libevdev* dev) const { libevdev_free(dev); }
};
struct UinputFree {
  void operator()(libevdev_uinput* dev) const { libevdev_uinput_destroy(dev); }
};

unsigned ClassesOf(const libevdev* dev) {
  unsigned classes = 0;
  // A keyboard must report A, Z and Space together, which leaves out devices that offer only a few
  // keys.
  if (libevdev_has_event_code(dev, EV_KEY, KEY_A) && libevdev_has_event_code(dev, EV_KEY, KEY_Z) &&
      libevdev_has_event_code(dev, EV_KEY, KEY_SPACE))
    classes |= kInputKeyboard;
  if (libevdev_has_event_code(dev, EV_KEY, BTN_LEFT)) classes |= kInputPointer;
  if (libevdev_has_event_code(dev, EV_ABS, ABS_X)) classes |= kInputAbsolute;
  return classes;
}

class CEvdevSource : public IInputEventSource {
 public:
  // Takes ownership of both fd and dev. The name is copied now, so Name needs no call into
  // libevdev later.
  CEvdevSource(int fd, libevdev* dev) : fd_(fd), dev_(dev) {
    name_ = libevdev_get_name(dev) != nullptr ? libevdev_get_name(dev) : "";
    classes_ = ClassesOf(dev);
  }
  ~CEvdevSource() override {
    // The libevdev handle is freed before the descriptor it reads from is closed.
    dev_.reset();
    close(fd_);  // also drops a grab still held
  }
  std::string Name() const override { return name_; }
  unsigned Classes() const override { return classes_; }
  int Fd() const override { return fd_; }
  bool Gone() const override { return gone_; }

  bool Next(input_event* event) override {
    if (gone_) return false;
    for (;;) {
      const unsigned flag = syncing_ ? LIBEVDEV_READ_FLAG_SYNC : LIBEVDEV_READ_FLAG_NORMAL;
      const int rc = libevdev_next_event(dev_.get(), flag, event);
      if (rc == LIBEVDEV_READ_STATUS_SUCCESS) return true;
      // The first SYNC status enters sync mode and reads again. In sync mode, the status comes
      // with a catch-up event, which is returned like any other.
      if (rc == LIBEVDEV_READ_STATUS_SYNC) {
        // Events were dropped: the state catch-up comes as events too.
        if (!syncing_) {
          syncing_ = true;
          continue;
        }
        return true;
      }
      // An -EAGAIN in sync mode ends the catch-up and goes back to normal reads; outside sync mode
      // it means no event is waiting.
      if (rc == -EAGAIN) {
        if (syncing_) {
          syncing_ = false;
          continue;
        }
        return false;
      }
      if (rc == -EINTR) continue;
      gone_ = true;  // -ENODEV: unplugged; anything else makes the node unusable too
      return false;
    }
  }

  bool Grab(bool on) override {
    return libevdev_grab(dev_.get(), on ? LIBEVDEV_GRAB : LIBEVDEV_UNGRAB) == 0;
  }

  bool AnyKeyDown() const override {
    // Buttons too: a keyboard with a pointer is grabbed, and the button that
    // clicked into the key edit may still be down.
    for (unsigned code = 0; code <= KEY_MAX; ++code) {
      // Checks every key code from 0 to KEY_MAX, so each call costs a fixed KEY_MAX+1 lookups.
      if (libevdev_has_event_code(dev_.get(), EV_KEY, code) &&
          libevdev_get_event_value(dev_.get(), EV_KEY, code) != 0)
        return true;
    }
    return false;
  }

 private:
  int fd_;
  std::unique_ptr<libevdev, EvdevFree> dev_;
  std::string name_;
  unsigned classes_ = 0;
  bool gone_ = false;
  bool syncing_ = false;
};

class CUinputLockKeys : public ILockKeyOutput {
 public:
  explicit CUinputLockKeys(libevdev_uinput* out) : out_(out) {}
  bool Emit(int code, int value) override {
    // Each key is followed by SYN_REPORT, so it forms a complete report by itself. PassPointer
    // adds none and leaves the report boundaries to the event stream it copies.
    return libevdev_uinput_write_event(out_.get(), EV_KEY, static_cast<unsigned>(code), value) ==
               0 &&
           libevdev_uinput_write_event(out_.get(), EV_SYN, SYN_REPORT, 0) == 0;
  }
  bool PassPointer(const input_event& event) override {
    return libevdev_uinput_write_event(out_.get(), event.type, event.code, event.value) == 0;
  }

 private:
  std::unique_ptr<libevdev_uinput, UinputFree> out_;
};

}  // namespace

std::vector<std::unique_ptr<IInputEventSource>> OpenInputDevices(const std::string& folder) {
  std::vector<std::unique_ptr<IInputEventSource>> out;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return out;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, "event", 5) == 0) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  // Sorted for a fixed order. The comparison is textual, so event10 comes before event2.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    libevdev* dev = nullptr;
    if (libevdev_new_from_fd(fd, &dev) != 0) {
      close(fd);
      continue;
    }
    const char* devName = libevdev_get_name(dev);
    // Nodes with no class, and the program's own output device, are released at once, so events
    // this program passes on are never read back.
    if (ClassesOf(dev) == 0 ||
        (devName != nullptr && std::strcmp(devName, kLockKeyDeviceName) == 0)) {
      libevdev_free(dev);
      close(fd);
      continue;
    }
    DebugOutputF("input device %s: %s", path.c_str(), devName != nullptr ? devName : "");
    // On success, fd and dev pass to the source, which frees them.
    out.push_back(std::make_unique<CEvdevSource>(fd, dev));
  }
  return out;
}

std::string InputDeviceFolder() {
  const char* folder = std::getenv("RUVEMO_INPUT_DIR");
  // Unlike EnvOr in data_paths, an empty value is used as given here.
  return folder != nullptr ? std::string(folder) : std::string("/dev/input");
}

std::unique_ptr<ILockKeyOutput> OpenLockKeyOutput() {
  // Any value, even an empty one, disables the output.
  if (std::getenv("RUVEMO_INPUT_DIR") != nullptr) return nullptr;
  std::unique_ptr<libevdev, EvdevFree> templ(libevdev_new());
  libevdev_set_name(templ.get(), kLockKeyDeviceName);
  libevdev_enable_event_type(templ.get(), EV_KEY);
  for (unsigned code : {KEY_CAPSLOCK, KEY_NUMLOCK, KEY_SCROLLLOCK})
    libevdev_enable_event_code(templ.get(), EV_KEY, code, nullptr);
  // The pointer of a grabbed keyboard that has one: motion, wheels, buttons.
  for (unsigned code = BTN_MOUSE; code < BTN_JOYSTICK; ++code)
    libevdev_enable_event_code(templ.get(), EV_KEY, code, nullptr);
  libevdev_enable_event_type(templ.get(), EV_REL);
  for (unsigned code : {REL_X, REL_Y, REL_HWHEEL, REL_WHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES})
    libevdev_enable_event_code(templ.get(), EV_REL, code, nullptr);
  libevdev_uinput* out = nullptr;
  // Managed: libevdev opens /dev/uinput and closes it with the device.
  const int rc =
      libevdev_uinput_create_from_device(templ.get(), LIBEVDEV_UINPUT_OPEN_MANAGED, &out);
  // On failure, templ is freed by its unique_ptr and null is returned.
  if (rc != 0) {
    DebugOutputF("uinput device for the lock keys not made (%d)", rc);
    return nullptr;
  }
  // The wrapper takes ownership and destroys the uinput device along with itself.
  return std::make_unique<CUinputLockKeys>(out);
}
