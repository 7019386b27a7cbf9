#pragma once
// ALSA sound cards of USB devices, found by their USB id in /proc/asound.

#include <string>

// The lowest ALSA card number whose "cardN/usbid" in asoundFolder is usbId
// ("0c76:1630", any case), or -1. asoundFolder is "/proc/asound" outside tests.
int FindUsbCard(const std::string& asoundFolder, const std::string& usbId);
