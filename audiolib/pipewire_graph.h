#pragma once
// What the library needs to know of the running PipeWire: whether there is
// one, and the nodes of its graph as pw-dump lists them (a JSON array of
// objects with "id", "type" and "info"."props").

#include <json/json.h>

#include <string>

#include "audiolib/filter_chain.h"

// Whether a PipeWire server of the user listens: its socket
// ($PIPEWIRE_RUNTIME_DIR, else $XDG_RUNTIME_DIR, then $PIPEWIRE_REMOTE or
// "pipewire-0") exists. PulseAudio alone has none.
bool PipeWireListens();

// The id of the node called nodeName in dump, or -1.
int NodeIdByName(const Json::Value& dump, const std::string& nodeName);

// The sink and source of ALSA card number card ("api.alsa.card" or
// "alsa.card" of the node, a number or its text); empty where there is none.
ChainTargets CardNodes(const Json::Value& dump, int card);

// pw-dump's text as JSON; false when it is not an array.
bool ParseDump(const std::string& text, Json::Value& dump);
