#pragma once
// What the input reader works on: a source of evdev events (a device node,
// or a stand-in that tests feed), the output through which lock keys reach
// the system while keyboards are grabbed, and the receiver of what the reader
// reads. No Qt.

#include <linux/input.h>

#include <cstdint>
#include <string>

// What a device is, as far as capture cares (bits).
enum InputDeviceClass : unsigned {
  kInputKeyboard = 1u,  // has letter keys: read and grabbed
  kInputPointer = 2u,   // has a left button: read; grabbed only with letter keys
  kInputAbsolute = 4u,  // its pointer reports positions (a touch pad, a tablet)
};

class IInputEventSource {
 public:
  virtual ~IInputEventSource() = default;
  virtual std::string Name() const = 0;
  virtual unsigned Classes() const = 0;
  // Readable (poll) when events wait.
  virtual int Fd() const = 0;
  // The next waiting event; false when none waits now. A source whose device
  // went away answers false and Gone() true from then on.
  virtual bool Next(input_event* event) = 0;
  virtual bool Gone() const = 0;
  // Exclusive access (EVIOCGRAB): on, the system no longer sees its events.
  virtual bool Grab(bool on) = 0;
  // A key or button of the device is held down at this moment.
  virtual bool AnyKeyDown() const = 0;
};

// Hands events of grabbed devices on to the system (a uinput device): the
// lock keys of a keyboard, and the pointer of a keyboard that has its own.
class ILockKeyOutput {
 public:
  virtual ~ILockKeyOutput() = default;
  // One key event followed by its report end; false when the write failed.
  virtual bool Emit(int code, int value) = 0;
  // One pointer event as read: relative motion (EV_REL), a mouse button
  // (EV_KEY) or the report end (EV_SYN) that closes a group of them.
  virtual bool PassPointer(const input_event& event) = 0;
};

// Receives what the reader reads, on the reader's thread.
class IInputEventSink {
 public:
  virtual ~IInputEventSink() = default;
  // A keyboard key (Linux key code; value 1 down, 0 up, 2 repeat).
  virtual void OnInputKey(int code, int value, uint32_t timeMs) = 0;
  // A mouse button (BTN_LEFT ... BTN_TASK; value 1 down, 0 up).
  virtual void OnInputButton(int code, int value, uint32_t timeMs) = 0;
};
