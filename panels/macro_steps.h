#pragma once
// The macro editor's rules for steps, without any display: how a recorded
// keystroke or mouse button becomes an event object, the repeat filters that
// drop the keyboard's auto-repeat and repeated button messages, what a stored
// event shows in a step row, and how delay texts are read. The event object
// is the macro file's: "Type", "Action" ("down"/"up"), "Button", "Delay".

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <string>

#include "panels/hook_messages.h"

// What a keyboard handler remembers: the pressed key (both 0 when empty).
struct MacroKeyMemory {
  uint32_t scanCode = 0;
  bool extended = false;
};
// What a mouse handler remembers: the last message taken (0 when empty).
struct MacroMouseMemory {
  unsigned message = 0;
};

// The repeat memories of the eight recording handlers, one per placement for
// keystrokes and for mouse buttons. They are shared by every editor of the
// process and are not emptied when a recording starts (a key still held
// from the previous recording stays remembered until it is released).
struct MacroRepeatMemories {
  MacroKeyMemory key[4];
  MacroMouseMemory mouse[4];
  MacroKeyMemory& Key(MacroPlacement p) { return key[static_cast<int>(p)]; }
  MacroMouseMemory& Mouse(MacroPlacement p) { return mouse[static_cast<int>(p)]; }
};
MacroRepeatMemories& SharedMacroRepeatMemories();

// A recognised event: the event object without "Delay", and what its row's
// name label shows.
struct RecognizedMacroEvent {
  Json::Value event;    // "Type", "Action", "Button"
  std::wstring nameId;  // language id of the key or button
  bool mouse = false;   // the mouse style rather than the keyboard style
};

// A keystroke (message 0x0100/0x0104 press, else release) through the
// handler's repeat filter and the key table's rows 0 to 112. False when the
// event is dropped: a repeated press of the remembered key, or a key
// without a row.
bool RecognizeKeyEvent(unsigned message, const KeyEventRecord& record, MacroKeyMemory& memory,
                       RecognizedMacroEvent* out);

// A mouse button message through the mouse table (X buttons by the number in
// mouseData) and the handler's repeat filter (the same message twice running
// is dropped). False when dropped. The stop button's own click is the
// editor's check, made after this one.
bool RecognizeMouseEvent(unsigned message, uint32_t mouseData, MacroMouseMemory& memory,
                         RecognizedMacroEvent* out);

// How a step row shows a stored event.
enum class MacroActionLook { kDown, kUp, kText };
struct MacroStepLook {
  std::wstring nameId;  // empty when the event names no known key or button
  bool mouse = false;
  MacroActionLook action = MacroActionLook::kUp;
  std::wstring actionText;  // the distance of a movement
  int delay = 0;            // 0 ... 65535
};
MacroStepLook DescribeMacroEvent(const Json::Value& event);

// The leading decimal digits of text (none gives 0), saturating at UINT32_MAX.
uint32_t LeadingDigits(const std::wstring& text);

// A stored "Delay" (text or integer) as a row shows it: the number with an
// optional sign, 65535 when it is above 65535 or negative.
int StoredDelayValue(const Json::Value& delay);

// The delay a delay edit's text stands for when saved: its leading digits
// (empty or none gives 0), at most 65535.
int EditedDelayValue(const std::wstring& text);

// A measured delay: the milliseconds from last to now of a wrapping 32-bit
// tick count, at most 65535.
uint32_t MeasuredDelay(uint32_t now, uint32_t last);

// The system tick: a monotonic millisecond count (wraps at 2^32).
using MacroTickSource = std::function<uint32_t()>;
uint32_t SystemTickCount();
