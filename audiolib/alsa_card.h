#pragma once
// The headset's USB audio card on ALSA: its microphone and monitor controls
// as an IHeadsetMixer. The card is the one whose USB id is 0c76:1630
// (/proc/asound/cardN/usbid), or the card RUVEMO_ALSA_CARD names (a number, an
// ALSA card id such as "Dummy", or a control device name such as "hw:1"), so
// that any card can stand in for it.

#include <memory>
#include <string>

#include "audiolib/headset_mixer.h"
#include "platform/usb_sound_card.h"

// The headset's card with the controls ChooseHeadsetControls picks, or null
// when there is none (why says so). cardName: RUVEMO_ALSA_CARD's value, or
// empty to look for the headset by its USB id. card: the card's number
// (-1 when cardName names no numbered card).
std::unique_ptr<IHeadsetMixer> OpenHeadsetCard(const std::string& cardName, std::string& why,
                                               int* card = nullptr);
