#pragma once
// The main window's handling of the headset's two panels: each notification
// the routing tables give them becomes the audio operation of the current
// headset page. Equaliser options, voices and the microphone and monitor
// switches come by their "selectchanged", the band and level sliders by
// their "valuechanged" (the slider's value), the custom equaliser list by
// its "itemselect" (the selected item) and the custom equaliser's save and
// delete buttons by their "click" (saving takes the name edit's text).
//
// What the operations show, messages included, goes through the view the
// audio settings were given (panels/headset_panels_view.h): the routing
// itself shows nothing.

struct TNotifyUI;
struct RouteResult;
class CHeadsetAudio;
class CVoice6533ControlUI;

// Acts on the notification when the current page's device kind is the
// headset's (7) and its audio settings are there; true when an operation
// ran. voice: the page's audio panel (saving a custom equaliser needs its
// name edit), null when missing.
bool RouteHeadsetPanel(const TNotifyUI& msg, const RouteResult& route, int deviceKind,
                       CHeadsetAudio* audio, const CVoice6533ControlUI* voice);
