/*
 * Implements the library object behind the C entry points as one process-wide instance, and every
 * public call takes its mutex. Init and CreateDeviceList rebuild the headset from scratch in
 * FindHeadsetLocked, which picks a simulated headset or an ALSA card. It then builds the state
 * file, mixer, optional PipeWire shaper and property layer, in that order. The device queries
 * report one output and one input device whenever the property layer exists. PropertyControl
 * checks the device record and the name, then hands the value buffer to Set or copies Get's text
 * into it.
 */
#include "audiolib/osconf_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "audiolib/alsa_card.h"
#include "audiolib/filter_chain.h"
#include "audiolib/pipewire_graph.h"
#include "audiolib/simulated_headset.h"
#include "platform/data_paths.h"
#include "platform/debug_output.h"

namespace {

// The two records handed out; SameRecord compares every field but the last.
constexpr DeviceRecord kOutputDevice{1, kOsConfTypeOutput, kOsConfFlowOutput, 1};
constexpr DeviceRecord kInputDevice{2, kOsConfTypeInput, kOsConfFlowInput, 1};

// Property names are short ASCII words; anything longer or outside printable
// ASCII names no property.
constexpr size_t kLongestName = 63;

std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool SameRecord(const DeviceRecord& a, const DeviceRecord& b) {
  return a.id == b.id && a.type == b.type && a.flow == b.flow;
}

// Copies at most 63 characters; an empty name, one of 64 or more characters, or any character
// outside 0x20 to 0x7E fails, while L"EQ_Slider1" becomes "EQ_Slider1".
bool NarrowName(const wchar_t* name, std::string& out) {
  out.clear();
  for (size_t i = 0; i <= kLongestName; ++i) {
    const wchar_t c = name[i];
    if (c == L'\0') return !out.empty();
    if (c < 0x20 || c > 0x7E) return false;
    out += static_cast<char>(c);
  }
  return false;
}

}  // namespace

// A function-local static, built on first use with thread-safe initialisation.
COsConfLibrary& OsConfLibrary() {
  static COsConfLibrary library;
  return library;
}

std::string COsConfLibrary::RealHeadsetStatePath() {
  return StateFolder() + "/Brivo75/headset-audio.json";
}

// Finds the file this library was loaded from by calling dladdr on one of its own functions; the
// result is empty when there is no path or it has no slash.
std::string COsConfLibrary::ChainHostPath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&OsConfLibrary), &info) == 0 || info.dli_fname == nullptr)
    return {};
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1) + "ruvemo-sound-chain";
}

int COsConfLibrary::Init() {
  std::lock_guard lock(mutex_);
  initialised_ = true;
  return FindHeadsetLocked();
}

int COsConfLibrary::UnInit() {
  std::lock_guard lock(mutex_);
  // The chains stay on the server: they outlast the program, as the chip's
  // own effects would.
  properties_.reset();
  // properties_, released just above, refers to the shaper, mixer and store, so it must go before
  // them.
  shaper_.reset();
  mixer_.reset();
  store_.reset();
  initialised_ = false;
  return kOsConfOk;
}

int COsConfLibrary::CreateDeviceList() {
  std::lock_guard lock(mutex_);
  if (!initialised_) return kOsConfNotInitialised;
  return FindHeadsetLocked();
}

int COsConfLibrary::FindHeadsetLocked() {
  // A headset that went takes its chains out of the server's graph.
  std::unique_ptr<CPipeWireShaper> previousShaper = std::move(shaper_);
  properties_.reset();
  mixer_.reset();
  store_.reset();
  const std::string simulated = EnvText("RUVEMO_AUDIO_STATE");
  HeadsetTraits traits;
  TargetFinder targets;
  // A non-empty RUVEMO_AUDIO_STATE selects the simulated headset, whose target nodes are fixed and
  // ignore the dump.
  if (!simulated.empty()) {
    store_ = std::make_unique<CStateFile>(simulated);
    store_->Load();
    auto headset = std::make_unique<CSimulatedHeadset>(*store_);
    traits.voiceChanger = headset->HasVoiceChanger();
    targets = [nodes = headset->Nodes()](const Json::Value&) { return nodes; };
    mixer_ = std::move(headset);
  } else {
    std::string why;
    int card = -1;
    // card receives the ALSA card number that later picks the card's PipeWire nodes.
    mixer_ = OpenHeadsetCard(EnvText("RUVEMO_ALSA_CARD"), why, &card);
    if (!mixer_) {
      DebugOutputF("osconf: no headset: %s", why.c_str());
      if (previousShaper) previousShaper->RemoveLiveChains();
      // No headset still counts as success; the device count then reads 0.
      return kOsConfOk;
    }
    store_ = std::make_unique<CStateFile>(RealHeadsetStatePath());
    store_->Load();
    // The sink and source are looked up again in every fresh pw-dump.
    targets = [card](const Json::Value& dump) { return CardNodes(dump, card); };
  }
  // Without PipeWire (PulseAudio alone, no sound server) the settings are
  // kept but shape nothing, and no drop-in is written.
  if (PipeWireListens()) {
    // A shaper exists only when pw-dump, pw-cli and the chain host are all found.
    if (std::optional<PipeWireTools> tools = PipeWireTools::Find(ChainHostPath())) {
      shaper_ = std::make_unique<CPipeWireShaper>(CFilterChainFiles::DefaultFolder(), *tools,
                                                  std::move(targets));
    }
  }
  if (!shaper_) DebugOutputF("osconf: no PipeWire: the sound effects are kept, not applied");
  // shaper_ may be null here, and the property layer then only stores.
  properties_ = std::make_unique<CHeadsetProperties>(*mixer_, *store_, traits, shaper_.get());
  // The simulated headset's file is made when it is missing, so that it can
  // be looked at and edited; a file that is there is left as it is.
  if (!simulated.empty() && store_->Missing() && !store_->Commit(store_->Doc())) {
    DebugOutputF("osconf: the simulated headset runs without its file %s", simulated.c_str());
  }
  return kOsConfOk;
}

int COsConfLibrary::GetDeviceCount(int flow, int* count) {
  std::lock_guard lock(mutex_);
  // Argument checks come before the initialised check, so a null count gives bad-argument even
  // before Init.
  if (count == nullptr) return kOsConfBadArgument;
  if (flow != kOsConfFlowOutput && flow != kOsConfFlowInput) return kOsConfBadArgument;
  if (!initialised_) return kOsConfNotInitialised;
  *count = properties_ ? 1 : 0;
  return kOsConfOk;
}

int COsConfLibrary::GetDeviceById(int flow, int index, DeviceRecord* out) {
  std::lock_guard lock(mutex_);
  if (out == nullptr) return kOsConfBadArgument;
  if (flow != kOsConfFlowOutput && flow != kOsConfFlowInput) return kOsConfBadArgument;
  if (!initialised_) return kOsConfNotInitialised;
  // Only index 0 exists; the flow picks the output or input record.
  if (!properties_ || index != 0) return kOsConfNoDevice;
  *out = flow == kOsConfFlowOutput ? kOutputDevice : kInputDevice;
  return kOsConfOk;
}

int COsConfLibrary::PropertyControl(const DeviceRecord& device, const wchar_t* name, void* value,
                                    int set) {
  std::lock_guard lock(mutex_);
  if (name == nullptr || value == nullptr || (set != 0 && set != 1)) return kOsConfBadArgument;
  if (!initialised_) return kOsConfNotInitialised;
  if (!properties_) return kOsConfNoDevice;
  int type = 0;
  if (SameRecord(device, kOutputDevice)) {
    type = kOsConfTypeOutput;
  } else if (SameRecord(device, kInputDevice)) {
    type = kOsConfTypeInput;
  } else {
    return kOsConfNoDevice;
  }
  std::string property;
  // A name that cannot be narrowed reports unknown property, not bad argument.
  if (!NarrowName(name, property)) return kOsConfUnknownProperty;
  if (set == 1) {
    unsigned char bits[4];
    // A set takes only the first four bytes of the buffer.
    std::memcpy(bits, value, sizeof(bits));
    return properties_->Set(type, property, bits);
  }
  std::wstring text;
  const int result = properties_->Get(type, property, text);
  if (result != kOsConfOk) return result;
  constexpr size_t kCapacity = kOsConfValueBufferBytes / sizeof(wchar_t);
  // The text and its terminator must fit in the buffer, or nothing is written.
  if (text.size() + 1 > kCapacity) return kOsConfInternalError;
  std::wmemcpy(static_cast<wchar_t*>(value), text.c_str(), text.size() + 1);
  return kOsConfOk;
}
