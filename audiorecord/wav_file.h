#pragma once
// WAV files of the file source: read as one mono channel of floats (full
// scale +-1), written as 16-bit mono PCM.

#include <string>
#include <vector>

struct MonoSound {
  int rate = 0;
  std::vector<float> samples;
};

// Reads PCM 8/16/24/32-bit or 32-bit float, 1 to 8 channels (mixed down),
// extensible headers included. False, with the reason, for anything else,
// for a damaged file and for files above 256 MiB.
bool ReadWavFile(const std::string& path, MonoSound* sound, std::string* error);

// Written beside the target first and renamed over it, so a failed write
// leaves no half file. False, with the reason, when any step fails.
bool WriteWavFile(const std::string& path, const MonoSound& sound, std::string* error);

// Linear interpolation to another rate; good enough for driving lights.
std::vector<float> Resample(const std::vector<float>& samples, int fromRate, int toRate);

// The demo loop: two seconds of drums at 120 beats a minute (kick, snare,
// hi-hat) followed by two seconds of silence.
MonoSound MakeDrumLoop(int rate);
