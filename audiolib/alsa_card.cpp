/*
 * Exposes a sound card's microphone and monitor mixer controls as an IHeadsetMixer through ALSA's
 * control interface. OpenHeadsetCard picks the card, either by the given name or by the USB id,
 * and opens its control device. ControlNumbers lists the card's index-0 mixer controls, and
 * CAlsaCard asks ChooseHeadsetControls for the names and checks each control's type and range in
 * Describe. After that, every read, write and dB conversion builds an element id with IdOf and
 * goes through the one snd_ctl_t handle the object owns. A card with none of the four controls is
 * refused.
 */
#include "audiolib/alsa_card.h"

#include <alsa/asoundlib.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/debug_output.h"

namespace {

// The USB id FindUsbCard searches for under /proc/asound when no card name is given; the error
// text names it too.
constexpr const char* kHeadsetUsbId = "0c76:1630";

// One mixer control of the card.
struct CardControl {
  // Only Describe sets this, once the control exists with the expected type and access; every
  // read, write and conversion returns false while it is unset.
  bool present = false;
  bool integer = false;  // a level; a switch otherwise
  std::string name;
  unsigned int numid = 0;  // the card's number of the control
  // The number of values the element holds. WriteAll sets each of them, while ReadFirst reads only
  // the first.
  unsigned int channels = 0;
  // Filled for levels only; hasDb stays false unless the card reports a dB range.
  ControlRange range;
};

// The object owns the control handle and its destructor closes it, so copying is deleted to keep a
// single owner.
class CAlsaCard : public IHeadsetMixer {
 public:
  // ChooseHeadsetControls only returns names taken from the list it is given, so numids.at finds
  // every non-empty name; an empty name leaves its slot absent.
  CAlsaCard(snd_ctl_t* ctl, const std::map<std::string, unsigned int>& numids) : ctl_(ctl) {
    std::vector<std::string> names;
    for (const auto& [name, numid] : numids) names.push_back(name);
    const HeadsetControlNames chosen = ChooseHeadsetControls(names);
    auto describe = [&](const std::string& name, bool volume, CardControl& c) {
      if (!name.empty()) Describe(name, numids.at(name), volume, c);
    };
    describe(chosen.micVolume, true, control_[0][0]);
    describe(chosen.micSwitch, false, control_[0][1]);
    describe(chosen.monitorVolume, true, control_[1][0]);
    describe(chosen.monitorSwitch, false, control_[1][1]);
  }
  ~CAlsaCard() override { snd_ctl_close(ctl_); }
  CAlsaCard(const CAlsaCard&) = delete;
  CAlsaCard& operator=(const CAlsaCard&) = delete;

  bool AnyControl() const {
    for (const auto& path : control_) {
      for (const CardControl& c : path) {
        if (c.present) return true;
      }
    }
    return false;
  }

  bool HasLevel(MixerPath path) const override { return Level(path).present; }
  bool HasSwitch(MixerPath path) const override { return Switch(path).present; }
  ControlRange Range(MixerPath path) const override { return Level(path).range; }

  bool ReadLevel(MixerPath path, long& raw) override { return ReadFirst(Level(path), raw); }
  // The raw value is clamped to the card's range first: 200 on a 0..127 control writes 127 to
  // every channel.
  bool WriteLevel(MixerPath path, long raw) override {
    const CardControl& c = Level(path);
    return WriteAll(c, std::clamp(raw, c.range.min, c.range.max));
  }
  // Any non-zero value in the first channel reads as on.
  bool ReadSwitch(MixerPath path, bool& on) override {
    long value = 0;
    if (!ReadFirst(Switch(path), value)) return false;
    on = value != 0;
    return true;
  }
  bool WriteSwitch(MixerPath path, bool on) override { return WriteAll(Switch(path), on ? 1 : 0); }

  // ALSA works in hundredths of a dB, so a result of -1250 becomes -12.5 dB.
  bool DbOfRaw(MixerPath path, long raw, double& db) override {
    const CardControl& c = Level(path);
    if (!c.present || !c.range.hasDb) return false;
    snd_ctl_elem_id_t* id;
    snd_ctl_elem_id_alloca(&id);
    IdOf(c, id);
    long centi = 0;
    if (snd_ctl_convert_to_dB(ctl_, id, raw, &centi) < 0) return false;
    db = static_cast<double>(centi) / 100.0;
    return true;
  }
  // The dB value is clamped to the control's dB range and rounded to hundredths before ALSA
  // converts it (-3.456 dB becomes -346). The raw result is then clamped again to the integer
  // range. NaN and infinities are refused.
  bool RawOfDb(MixerPath path, double db, long& raw) override {
    const CardControl& c = Level(path);
    if (!c.present || !c.range.hasDb || !std::isfinite(db)) return false;
    snd_ctl_elem_id_t* id;
    snd_ctl_elem_id_alloca(&id);
    IdOf(c, id);
    const long centi = std::lround(std::clamp(db, c.range.minDb, c.range.maxDb) * 100.0);
    if (snd_ctl_convert_from_dB(ctl_, id, centi, &raw, 0) < 0) return false;
    raw = std::clamp(raw, c.range.min, c.range.max);
    return true;
  }

 private:
  // Any path other than kMicrophone selects the monitor row.
  const CardControl& Level(MixerPath path) const {
    return control_[path == MixerPath::kMicrophone ? 0 : 1][0];
  }
  const CardControl& Switch(MixerPath path) const {
    return control_[path == MixerPath::kMicrophone ? 0 : 1][1];
  }

  // The control by its number as well as its name: some controls (those of
  // ALSA plug-ins) find their dB information only by number.
  static void IdOf(const CardControl& c, snd_ctl_elem_id_t* id) {
    snd_ctl_elem_id_set_numid(id, c.numid);
    snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_id_set_name(id, c.name.c_str());
    // Index 0 matches ControlNumbers, which keeps only index-0 controls.
    snd_ctl_elem_id_set_index(id, 0);
  }

  // Fills c when the card has the control by that name with the expected type.
  void Describe(const std::string& name, unsigned int numid, bool volume, CardControl& c) {
    snd_ctl_elem_info_t* info;
    snd_ctl_elem_info_alloca(&info);
    snd_ctl_elem_id_t* id;
    snd_ctl_elem_id_alloca(&id);
    // The name and number are stored even when the checks below fail, but present stays false in
    // that case.
    c.name = name;
    c.numid = numid;
    IdOf(c, id);
    snd_ctl_elem_info_set_id(info, id);
    if (snd_ctl_elem_info(ctl_, info) < 0) return;
    const snd_ctl_elem_type_t type = snd_ctl_elem_info_get_type(info);
    const unsigned int channels = snd_ctl_elem_info_get_count(info);
    // A control with no values, or one that cannot be both read and written, stays absent.
    if (channels == 0 || !snd_ctl_elem_info_is_readable(info) ||
        !snd_ctl_elem_info_is_writable(info)) {
      return;
    }
    if (volume) {
      // A level must be an integer control whose max lies above its min.
      if (type != SND_CTL_ELEM_TYPE_INTEGER) return;
      c.range.min = snd_ctl_elem_info_get_min(info);
      c.range.max = snd_ctl_elem_info_get_max(info);
      if (!IsUsableRange(c.range)) return;
      long minDb = 0;
      long maxDb = 0;
      // The dB range is optional and kept only when ALSA gives one that rises: -1200..0 becomes
      // -12.0..0.0 dB.
      if (snd_ctl_get_dB_range(ctl_, id, &minDb, &maxDb) == 0 && maxDb > minDb) {
        c.range.hasDb = true;
        c.range.minDb = static_cast<double>(minDb) / 100.0;
        c.range.maxDb = static_cast<double>(maxDb) / 100.0;
      }
    } else if (type != SND_CTL_ELEM_TYPE_BOOLEAN) {
      return;
    }
    c.integer = volume;
    c.channels = channels;
    c.present = true;
  }

  bool ReadFirst(const CardControl& c, long& value) {
    if (!c.present) return false;
    snd_ctl_elem_value_t* v;
    snd_ctl_elem_value_alloca(&v);
    snd_ctl_elem_id_t* id;
    snd_ctl_elem_id_alloca(&id);
    IdOf(c, id);
    snd_ctl_elem_value_set_id(v, id);
    const int err = snd_ctl_elem_read(ctl_, v);
    if (err < 0) {
      DebugOutputF("osconf: reading %s failed: %s", c.name.c_str(), snd_strerror(err));
      return false;
    }
    // Only channel 0 is read; WriteAll gives every channel the same value.
    value = c.integer ? snd_ctl_elem_value_get_integer(v, 0) : snd_ctl_elem_value_get_boolean(v, 0);
    return true;
  }

  // Every channel of the control takes the value.
  bool WriteAll(const CardControl& c, long value) {
    if (!c.present) return false;
    snd_ctl_elem_value_t* v;
    snd_ctl_elem_value_alloca(&v);
    snd_ctl_elem_id_t* id;
    snd_ctl_elem_id_alloca(&id);
    IdOf(c, id);
    snd_ctl_elem_value_set_id(v, id);
    for (unsigned int ch = 0; ch < c.channels; ++ch) {
      if (c.integer) {
        snd_ctl_elem_value_set_integer(v, ch, value);
      } else {
        snd_ctl_elem_value_set_boolean(v, ch, value != 0);
      }
    }
    const int err = snd_ctl_elem_write(ctl_, v);
    if (err < 0) {
      DebugOutputF("osconf: writing %s failed: %s", c.name.c_str(), snd_strerror(err));
      return false;
    }
    return true;
  }

  snd_ctl_t* ctl_;
  CardControl control_[2][2];  // [microphone, monitor][level, switch]
};

// The card's mixer controls (index 0) by name, with their numbers.
std::map<std::string, unsigned int> ControlNumbers(snd_ctl_t* ctl) {
  std::map<std::string, unsigned int> names;
  snd_ctl_elem_list_t* list;
  snd_ctl_elem_list_alloca(&list);
  // The first listing only learns the element count. Space for that many entries is then
  // allocated, and the second listing fills it.
  if (snd_ctl_elem_list(ctl, list) < 0) return names;
  const unsigned int count = snd_ctl_elem_list_get_count(list);
  if (count == 0 || snd_ctl_elem_list_alloc_space(list, count) < 0) return names;
  if (snd_ctl_elem_list(ctl, list) == 0) {
    for (unsigned int i = 0; i < snd_ctl_elem_list_get_used(list); ++i) {
      if (snd_ctl_elem_list_get_interface(list, i) != SND_CTL_ELEM_IFACE_MIXER) continue;
      if (snd_ctl_elem_list_get_index(list, i) != 0) continue;
      // emplace keeps the first number when two elements share a name.
      names.emplace(snd_ctl_elem_list_get_name(list, i), snd_ctl_elem_list_get_numid(list, i));
    }
  }
  // Reached whether or not the second listing succeeded, so the space is always freed.
  snd_ctl_elem_list_free_space(list);
  return names;
}

}  // namespace

// Each failure returns null with why set; cardNumber is written only on success.
std::unique_ptr<IHeadsetMixer> OpenHeadsetCard(const std::string& cardName, std::string& why,
                                               int* cardNumber) {
  std::string device;
  int card = -1;
  if (!cardName.empty()) {
    // A card number or id; anything else is taken as an ALSA control device
    // name ("hw:1", or a plug-in defined in the ALSA configuration).
    card = snd_card_get_index(cardName.c_str());
    // A name that is neither a card number nor a card id leaves card negative. It is opened as
    // given, and cardNumber then reports -1.
    device = card >= 0 ? "hw:" + std::to_string(card) : cardName;
  } else {
    card = FindUsbCard("/proc/asound", kHeadsetUsbId);
    if (card < 0) {
      why = std::string("no sound card with USB id ") + kHeadsetUsbId;
      return nullptr;
    }
    device = "hw:" + std::to_string(card);
  }
  snd_ctl_t* ctl = nullptr;
  const int err = snd_ctl_open(&ctl, device.c_str(), 0);
  if (err < 0) {
    why = device + ": " + snd_strerror(err);
    return nullptr;
  }
  auto mixer = std::make_unique<CAlsaCard>(ctl, ControlNumbers(ctl));
  // Returning null here destroys mixer, and its destructor closes ctl.
  if (!mixer->AnyControl()) {
    why = device + " has no microphone or monitor control";
    return nullptr;
  }
  if (cardNumber != nullptr) *cardNumber = card;
  return mixer;
}
