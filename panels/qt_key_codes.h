#pragma once
// The Linux key code of a Qt key event. On xcb and Wayland the event's
// native scan code is the XKB key code, which is the Linux key code + 8;
// where a platform gives none (offscreen, synthetic events), the code comes
// from the Qt key and the keypad flag, as a US layout places the keys (left
// modifiers for Shift, Ctrl, Alt and Meta).

class QKeyEvent;

// 0 when the key has no Linux key code the capture knows.
int LinuxKeyOfQtEvent(const QKeyEvent& event);
// The same from the Qt key alone (keypad: the event came from the keypad).
int LinuxKeyOfQtKey(int qtKey, bool keypad);
