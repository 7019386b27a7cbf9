/*
 * Answers questions about the running PipeWire from its socket and from pw-dump's JSON. It tells
 * whether a server listens, gives a node's id by its name, and finds the sink and source of an
 * ALSA card. Only objects of type PipeWire:Interface:Node that carry an info.props object are
 * examined; anything else reads as having no properties.
 */
#include "audiolib/pipewire_graph.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string Text(const Json::Value& v) { return v.isString() ? v.asString() : std::string(); }

// Non-nodes get a shared empty object, so callers can index the result without checks.
const Json::Value& PropsOf(const Json::Value& object) {
  static const Json::Value kNone(Json::objectValue);
  if (!object.isObject() || Text(object["type"]) != "PipeWire:Interface:Node") return kNone;
  const Json::Value& info = object["info"];
  if (!info.isObject() || !info["props"].isObject()) return kNone;
  return info["props"];
}

// A negative or non-integer id reads as -1, the same as not found.
int IdOf(const Json::Value& object) {
  const Json::Value& id = object["id"];
  return id.isInt() && id.asInt() >= 0 ? id.asInt() : -1;
}

// Card numbers come as integers or as text, so both 2 and "2" match card 2.
bool SameCard(const Json::Value& value, int card) {
  if (value.isInt()) return value.asInt() == card;
  return value.isString() && value.asString() == std::to_string(card);
}

}  // namespace

bool PipeWireListens() {
  std::string socket = Env("PIPEWIRE_REMOTE");
  if (socket.empty()) socket = "pipewire-0";
  // A relative socket name is joined to the runtime folder; with neither folder set, no server is
  // assumed.
  if (socket[0] != '/') {
    std::string folder = Env("PIPEWIRE_RUNTIME_DIR");
    if (folder.empty()) folder = Env("XDG_RUNTIME_DIR");
    if (folder.empty()) return false;
    socket = folder + "/" + socket;
  }
  struct stat st {};
  return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

int NodeIdByName(const Json::Value& dump, const std::string& nodeName) {
  if (!dump.isArray()) return -1;
  // The first node with that name wins.
  for (const Json::Value& object : dump) {
    if (Text(PropsOf(object)["node.name"]) == nodeName) return IdOf(object);
  }
  return -1;
}

ChainTargets CardNodes(const Json::Value& dump, int card) {
  ChainTargets targets;
  if (!dump.isArray() || card < 0) return targets;
  for (const Json::Value& object : dump) {
    const Json::Value& props = PropsOf(object);
    if (!SameCard(props["api.alsa.card"], card) && !SameCard(props["alsa.card"], card)) continue;
    const std::string mediaClass = Text(props["media.class"]);
    const std::string name = Text(props["node.name"]);
    // Only the first sink and the first source of the card are kept.
    if (mediaClass == "Audio/Sink" && targets.sink.empty()) targets.sink = name;
    if (mediaClass == "Audio/Source" && targets.source.empty()) targets.source = name;
  }
  return targets;
}

bool ParseDump(const std::string& text, Json::Value& dump) {
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // dump is reset first, so a failed parse leaves no earlier graph behind.
  dump = Json::Value();
  return reader->parse(text.data(), text.data() + text.size(), &dump, &errors) && dump.isArray();
}
