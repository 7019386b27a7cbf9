// An ALSA control plug-in standing in for a headset's sound card in tests
// (alsa-lib loads it through an ALSA configuration the test writes):
//
//   ctl_type.ruvemo_fake { lib "<path of this module>" }
//   ctl.ruvemo_fake { type ruvemo_fake  scenario "sidetone" }
//
// Scenarios (the controls the card has):
//   "sidetone"      Mic Capture Volume/Switch, Sidetone Playback Volume/Switch,
//                   Mic Playback Volume/Switch, PCM Playback Volume
//   "micplayback"   Mic Capture Volume/Switch, Mic Playback Volume/Switch
//   "nomonitor"     Mic Capture Volume/Switch
//   "hostile"       a "Mic Capture Volume" that is a switch, a "Mic Capture
//                   Switch" that refuses every write, "Sidetone Playback
//                   Volume" with one value only
// Volumes are stereo with a dB range; their values live as long as the
// process (the module is linked not to be unloaded).

#include <alsa/asoundlib.h>
#include <alsa/control_external.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds the controls of a fake headset card per scenario, keeps one list of them per scenario
// name in a function-local static, and exposes that list to alsa-lib through the external control
// callbacks. The plug-in open function reads the scenario from its configuration node, points the
// new snd_ctl_ext_t's private_data at that scenario's list, and registers the callbacks and the
// TLV reader. Every callback finds a control by its key, which is its position in that list.
// Writes change the shared list in place, so a later open of the same scenario sees them, and
// Close frees only the snd_ctl_ext_t.
struct FakeControl {
  std::string name;
  bool volume;
  // Raw value range reported by GetIntegerInfo. The two centi-dB fields below are the range in
  // hundredths of a dB that Tlv returns.
  long min;
  long max;
  int minCentiDb;
  int maxCentiDb;
  // When set, WriteInteger fails with -EIO and leaves the values as they were.
  bool refuseWrites;
  // One value per channel; every control reports two channels, so switches carry two values too.
  long values[2];
};

std::vector<FakeControl> Scenario(const std::string& name) {
  const FakeControl micVol{"Mic Capture Volume", true, 0, 31, -1200, 3450, false, {20, 20}};
  const FakeControl micSw{"Mic Capture Switch", false, 0, 1, 0, 0, false, {1, 1}};
  const FakeControl sideVol{"Sidetone Playback Volume", true, 0, 8, -2400, 0, false, {4, 4}};
  const FakeControl sideSw{"Sidetone Playback Switch", false, 0, 1, 0, 0, false, {0, 0}};
  const FakeControl playVol{"Mic Playback Volume", true, -10, 10, -3000, 0, false, {0, 0}};
  const FakeControl playSw{"Mic Playback Switch", false, 0, 1, 0, 0, false, {1, 1}};
  const FakeControl pcm{"PCM Playback Volume", true, 0, 100, -6000, 0, false, {50, 50}};
  if (name == "sidetone") return {pcm, micVol, micSw, sideVol, sideSw, playVol, playSw};
  if (name == "micplayback") return {micVol, micSw, playVol, playSw};
  if (name == "nomonitor") return {micVol, micSw};
  if (name == "hostile") {
    return {FakeControl{"Mic Capture Volume", false, 0, 1, 0, 0, false, {1, 1}},
            FakeControl{"Mic Capture Switch", false, 0, 1, 0, 0, true, {1, 1}},
            FakeControl{"Sidetone Playback Volume", true, 5, 5, -100, 0, false, {5, 5}}};
  }
  // An unknown scenario yields a card with no elements.
  return {};
}

// Values kept across opens of the same scenario.
struct Card {
  std::string scenario;
  std::vector<FakeControl> controls;
};
std::vector<Card>& Cards() {
  static std::vector<Card> cards;
  return cards;
}
// The first open of a scenario creates its card; later opens get the same list, with any values
// written since.
std::vector<FakeControl>& ControlsOf(const std::string& scenario) {
  for (Card& c : Cards()) {
    if (c.scenario == scenario) return c.controls;
  }
  Cards().push_back(Card{scenario, Scenario(scenario)});
  return Cards().back().controls;
}

std::vector<FakeControl>& Controls(snd_ctl_ext_t* ext) {
  return *static_cast<std::vector<FakeControl>*>(ext->private_data);
}

int ElemCount(snd_ctl_ext_t* ext) { return static_cast<int>(Controls(ext).size()); }

int ElemList(snd_ctl_ext_t* ext, unsigned int offset, snd_ctl_elem_id_t* id) {
  if (offset >= Controls(ext).size()) return -EINVAL;
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, Controls(ext)[offset].name.c_str());
  return 0;
}

snd_ctl_ext_key_t FindElem(snd_ctl_ext_t* ext, const snd_ctl_elem_id_t* id) {
  const unsigned int numid = snd_ctl_elem_id_get_numid(id);
  // Numids are 1-based positions, so numid 3 maps to key 2. With no numid, the name must match and
  // the index must be 0.
  if (numid > 0 && numid <= Controls(ext).size()) return numid - 1;
  const char* name = snd_ctl_elem_id_get_name(id);
  for (size_t i = 0; i < Controls(ext).size(); ++i) {
    if (Controls(ext)[i].name == name && snd_ctl_elem_id_get_index(id) == 0) return i;
  }
  return SND_CTL_EXT_KEY_NOT_FOUND;
}

int GetAttribute(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, int* type, unsigned int* acc,
                 unsigned int* count) {
  // at() throws std::out_of_range for a key past the end.
  const FakeControl& c = Controls(ext).at(key);
  *type = c.volume ? SND_CTL_ELEM_TYPE_INTEGER : SND_CTL_ELEM_TYPE_BOOLEAN;
  *acc = SND_CTL_EXT_ACCESS_READWRITE;
  // Only volumes advertise dB data, and they read it through the tlv.c callback that the open
  // function sets.
  if (c.volume) *acc |= SND_CTL_EXT_ACCESS_TLV_READ | SND_CTL_EXT_ACCESS_TLV_CALLBACK;
  *count = 2;
  return 0;
}

int GetIntegerInfo(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* min, long* max, long* step) {
  const FakeControl& c = Controls(ext).at(key);
  *min = c.min;
  *max = c.max;
  *step = 0;
  return 0;
}

int ReadInteger(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  const FakeControl& c = Controls(ext).at(key);
  value[0] = c.values[0];
  value[1] = c.values[1];
  return 0;
}

int WriteInteger(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  FakeControl& c = Controls(ext).at(key);
  if (c.refuseWrites) return -EIO;
  // Returns 1 only when a value differs. Writing {20, 20} to a mic volume already at {20, 20}
  // returns 0.
  const bool changed = c.values[0] != value[0] || c.values[1] != value[1];
  c.values[0] = value[0];
  c.values[1] = value[1];
  return changed ? 1 : 0;
}

// The card never reports events.
int ReadEvent(snd_ctl_ext_t*, snd_ctl_elem_id_t*, unsigned int*) { return -EAGAIN; }

int Tlv(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, int opFlag, unsigned int, unsigned int* tlv,
        unsigned int tlvSize) {
  const FakeControl& c = Controls(ext).at(key);
  // Only reads (opFlag 0) of volumes are served; switches have no dB range.
  if (opFlag != 0 || !c.volume) return -ENXIO;
  // Four words are needed: type, length in bytes, min and max. That is 16 bytes where unsigned int
  // is 4 bytes.
  if (tlvSize < 4 * sizeof(unsigned int)) return -ENOMEM;
  tlv[0] = SND_CTL_TLVT_DB_MINMAX;
  tlv[1] = 2 * sizeof(unsigned int);
  // Negative centi-dB values keep their two's-complement bits. The mic volume's -1200 (-12.00 dB)
  // is stored as that bit pattern.
  tlv[2] = static_cast<unsigned int>(c.minCentiDb);
  tlv[3] = static_cast<unsigned int>(c.maxCentiDb);
  return 0;
}

// The controls stay in Cards() after close.
void Close(snd_ctl_ext_t* ext) { delete ext; }

// Built once when the module loads; callbacks not set here stay null.
const snd_ctl_ext_callback_t kCallbacks = [] {
  snd_ctl_ext_callback_t cb{};
  cb.close = Close;
  cb.elem_count = ElemCount;
  cb.elem_list = ElemList;
  cb.find_elem = FindElem;
  cb.get_attribute = GetAttribute;
  cb.get_integer_info = GetIntegerInfo;
  cb.read_integer = ReadInteger;
  cb.write_integer = WriteInteger;
  cb.read_event = ReadEvent;
  return cb;
}();

}  // namespace

extern "C" SND_CTL_PLUGIN_DEFINE_FUNC(ruvemo_fake) {
  // Used when the configuration names no scenario.
  std::string scenario = "sidetone";
  snd_config_iterator_t i;
  snd_config_iterator_t next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* n = snd_config_iterator_entry(i);
    const char* id = nullptr;
    // Entries without an id are skipped, and a scenario that is not a string is ignored. If
    // several are given, the last one wins.
    if (snd_config_get_id(n, &id) < 0) continue;
    const char* text = nullptr;
    if (std::strcmp(id, "scenario") == 0 && snd_config_get_string(n, &text) == 0) scenario = text;
  }
  auto* ext = new snd_ctl_ext_t{};
  ext->version = SND_CTL_EXT_VERSION;
  ext->card_idx = 0;
  // ext was value-initialized, so copying at most size-1 bytes leaves each string zero-terminated.
  std::strncpy(ext->id, "RuvemoFake", sizeof(ext->id) - 1);
  std::strncpy(ext->driver, "ruvemo_fake", sizeof(ext->driver) - 1);
  std::strncpy(ext->name, "Fake headset", sizeof(ext->name) - 1);
  std::strncpy(ext->longname, "Fake headset card", sizeof(ext->longname) - 1);
  std::strncpy(ext->mixername, "Fake", sizeof(ext->mixername) - 1);
  // No descriptor to poll, matching ReadEvent's empty queue.
  ext->poll_fd = -1;
  ext->callback = &kCallbacks;
  ext->private_data = &ControlsOf(scenario);
  ext->tlv.c = Tlv;
  const int err = snd_ctl_ext_create(ext, name, mode);
  // On failure no handle is handed out, and ext is freed here.
  if (err < 0) {
    delete ext;
    return err;
  }
  *handlep = ext->handle;
  return 0;
}
extern "C" {
// Exports the open function under the plug-in name that alsa-lib looks up.
SND_CTL_PLUGIN_SYMBOL(ruvemo_fake)
}
