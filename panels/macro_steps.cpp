#include "panels/macro_steps.h"

#include <chrono>
#include <climits>

#include "devices/key_code_table.h"
#include "panels/macro_mouse_table.h"
#include "profiles/json_access.h"

MacroRepeatMemories& SharedMacroRepeatMemories() {
  static MacroRepeatMemories memories;
  return memories;
}

namespace {

Json::Value MakeEvent(int type, bool down, int button) {
  Json::Value event(Json::objectValue);
  event["Type"] = type;
  event["Action"] = down ? "down" : "up";
  event["Button"] = button;
  return event;
}

}  // namespace

bool RecognizeKeyEvent(unsigned message, const KeyEventRecord& record, MacroKeyMemory& memory,
                       RecognizedMacroEvent* out) {
  const bool press = message == kMsgKeyDown || message == kMsgSysKeyDown;
  const bool extended = (record.flags & kKeyFlagExtended) != 0;
  const bool remembered = record.scanCode == memory.scanCode && extended == memory.extended;
  if (press) {
    if (remembered) return false;  // the keyboard's auto-repeat
    memory = {record.scanCode, extended};
  } else if (remembered) {
    memory = {};
  }
  if (record.scanCode > 0x7FFF) return false;
  const int row = FindKeyRowByScan(static_cast<int>(record.scanCode), extended);
  if (row < 0) return false;
  const KeyCodeRow& key = KeyCodeRowAt(row);
  if (out != nullptr) {
    out->event =
        key.code.p2 != 0 ? MakeEvent(10, press, key.code.p2) : MakeEvent(9, press, key.code.p1);
    out->nameId = key.languageId;
    out->mouse = false;
  }
  return true;
}

bool RecognizeMouseEvent(unsigned message, uint32_t mouseData, MacroMouseMemory& memory,
                         RecognizedMacroEvent* out) {
  const int row = FindRecordedMouseRow(message, mouseData);
  if (row < 0) return false;
  if (message == memory.message) return false;
  memory.message = message;
  const MacroMouseRow& m = MacroMouseRowAt(row);
  if (out != nullptr) {
    out->event = MakeEvent(m.eventByte & 0x7F, (m.eventByte & 0x80) != 0, m.p1);
    out->nameId = m.languageId;
    out->mouse = true;
  }
  return true;
}

MacroStepLook DescribeMacroEvent(const Json::Value& event) {
  MacroStepLook look;
  const int type = JInt(JMember(event, "Type"));
  const int button = JInt(JMember(event, "Button"));
  const bool down = JString(JMember(event, "Action")) == "down";
  look.action = down ? MacroActionLook::kDown : MacroActionLook::kUp;
  look.delay = StoredDelayValue(JMember(event, "Delay"));
  switch (type) {
    case 10:
      for (int row = 0; row < kKeyCodeRowCount; ++row) {
        const KeyCodeRow& key = KeyCodeRowAt(row);
        if (key.code.type == 0x20 && key.code.p2 == button) {
          look.nameId = key.languageId;
          break;
        }
      }
      break;
    case 9:
      for (int row = 0; row < kModifierKeyRows; ++row) {
        const KeyCodeRow& key = KeyCodeRowAt(row);
        if (key.code.p1 == button) {
          look.nameId = key.languageId;
          break;
        }
      }
      break;
    case 1: {
      look.mouse = true;
      const int row = FindMouseRowByButton(button);
      if (row >= 0) look.nameId = MacroMouseRowAt(row).languageId;
      break;
    }
    case 4:
    case 5: {
      look.mouse = true;
      const int row = FindMouseRowByEventByte(type | (down ? 0x80 : 0));
      if (row >= 0) look.nameId = MacroMouseRowAt(row).languageId;
      look.action = MacroActionLook::kText;
      look.actionText = std::to_wstring(button);
      break;
    }
    default:
      break;
  }
  return look;
}

uint32_t LeadingDigits(const std::wstring& text) {
  uint64_t value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    value = value * 10 + static_cast<uint64_t>(c - L'0');
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

int StoredDelayValue(const Json::Value& delay) {
  int64_t value = 0;
  if (delay.isString()) {
    // Read as the text is written: white space, an optional sign, digits.
    const std::string text = delay.asString();
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      value = value * 10 + (text[i] - '0');
      if (value > 65535) break;
    }
    if (negative) value = -value;
  } else if (delay.isIntegral()) {
    value = delay.isUInt64() && delay.asUInt64() > 65535 ? 65536 : delay.asInt64();
  } else if (delay.isDouble()) {
    const double d = delay.asDouble();
    value = d > 65535.0 ? 65536 : d < 0.0 ? -1 : static_cast<int64_t>(d);
  }
  if (value > 65535 || value < 0) return 65535;
  return static_cast<int>(value);
}

int EditedDelayValue(const std::wstring& text) {
  const uint32_t value = LeadingDigits(text);
  return value > 65535 ? 65535 : static_cast<int>(value);
}

uint32_t MeasuredDelay(uint32_t now, uint32_t last) {
  const uint32_t d = now - last;  // the tick count wraps
  return d > 65535 ? 65535 : d;
}

uint32_t SystemTickCount() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}
