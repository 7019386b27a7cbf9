/*
 * Reads RIFF WAVE files into one mono float channel, writes mono 16-bit PCM files, resamples
 * linearly and synthesises a drum loop. ReadWavFile loads the whole file, walks its chunks for the
 * format and the data, and then averages the channels of each frame. WriteWavFile builds the file
 * in memory and puts it in place through a temporary file and a rename. The main program chains
 * ReadWavFile with Resample for the file source, and MakeDrumLoop with WriteWavFile for the demo.
 */
#include "audiorecord/wav_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>

namespace {

constexpr uint64_t kMaxFileBytes = 256ull << 20;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Maps each format to about -1..+1. 8-bit is unsigned around 128, so 0 gives -1 and 255 gives
// 0.992. Signed sizes divide by 2 to the power bits-1, and non-finite floats become silence.
float DecodeSample(const uint8_t* p, int bits, bool isFloat) {
  if (isFloat) {
    float f;
    std::memcpy(&f, p, 4);
    return std::isfinite(f) ? f : 0.0f;
  }
  switch (bits) {
    case 8:
      return (p[0] - 128) / 128.0f;
    case 16:
      return static_cast<int16_t>(Le16(p)) / 32768.0f;
    case 24: {
      // The three bytes are placed at the top of a 32-bit word and shifted right arithmetically to
      // sign-extend. Bytes 00 00 80 give -8388608, which decodes to -1.
      const int32_t v = static_cast<int32_t>(p[0] << 8 | p[1] << 16 | uint32_t(p[2]) << 24) >> 8;
      return v / 8388608.0f;
    }
    default:
      return static_cast<int32_t>(Le32(p)) / 2147483648.0f;
  }
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

bool ReadWavFile(const std::string& path, MonoSound* sound, std::string* error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return Fail(error, "cannot open " + path + ": " + std::strerror(errno));
  const std::streamoff size = in.tellg();
  if (size < 12) return Fail(error, path + " is not a WAV file");
  if (static_cast<uint64_t>(size) > kMaxFileBytes) return Fail(error, path + " is too large");
  std::vector<uint8_t> data(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(data.data()), size))
    return Fail(error, "cannot read " + path);
  if (std::memcmp(data.data(), "RIFF", 4) != 0 || std::memcmp(data.data() + 8, "WAVE", 4) != 0)
    return Fail(error, path + " is not a WAV file");

  int format = 0, channels = 0, rate = 0, bits = 0;
  const uint8_t* pcm = nullptr;
  size_t pcmBytes = 0;
  size_t pos = 12;
  // Chunks are walked by their own lengths from offset 12, so unknown chunks are skipped; the RIFF
  // size field is never read.
  while (pos + 8 <= data.size()) {
    const uint32_t length = Le32(data.data() + pos + 4);
    const uint8_t* body = data.data() + pos + 8;
    const size_t available = data.size() - pos - 8;
    if (std::memcmp(data.data() + pos, "fmt ", 4) == 0) {
      if (length < 16 || length > available) return Fail(error, path + ": damaged format chunk");
      format = Le16(body);
      channels = Le16(body + 2);
      rate = static_cast<int>(Le32(body + 4));
      bits = Le16(body + 14);
      // With the extensible tag 0xFFFE, the real format code is the first two bytes of the
      // sub-format at offset 24 of the body.
      if (format == 0xFFFE && length >= 26) format = Le16(body + 24);  // extensible: sub-format
    } else if (std::memcmp(data.data() + pos, "data", 4) == 0) {
      pcm = body;
      pcmBytes = std::min<size_t>(length, available);  // a cut-off file plays what it holds
      break;
    }
    if (length > available) break;
    // Chunk bodies are padded to an even length: a 7-byte chunk moves pos by 8 + 7 + 1 = 16.
    pos += 8 + length + (length & 1);
  }
  if (format == 0 || pcm == nullptr) return Fail(error, path + ": no format or no data chunk");
  const bool isFloat = format == 3;
  if (!(format == 1 || (isFloat && bits == 32)))
    return Fail(error, path + ": only PCM and 32-bit float samples are played");
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Fail(error, path + ": unsupported sample size");
  if (channels < 1 || channels > 8) return Fail(error, path + ": unsupported channel count");
  if (rate < 4000 || rate > 384000) return Fail(error, path + ": unsupported sample rate");

  const size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
  // A partial frame at the end is dropped: 1001 bytes of 16-bit stereo give 250 frames.
  const size_t frames = pcmBytes / frameBytes;
  sound->rate = rate;
  sound->samples.assign(frames, 0.0f);
  for (size_t f = 0; f < frames; ++f) {
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c)
      sum += DecodeSample(pcm + f * frameBytes + c * (bits / 8), bits, isFloat);
    // The channels are averaged, so full scale on one of two channels comes out at half scale.
    sound->samples[f] = sum / channels;
  }
  return true;
}

bool WriteWavFile(const std::string& path, const MonoSound& sound, std::string* error) {
  std::vector<uint8_t> out;
  // Two bytes per mono 16-bit sample. The RIFF size below adds the 36 header bytes that follow
  // that field.
  const uint32_t dataBytes = static_cast<uint32_t>(sound.samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  Put32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, static_cast<uint32_t>(sound.rate));
  Put32(out, static_cast<uint32_t>(sound.rate) * 2);
  Put16(out, 2);
  Put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, dataBytes);
  for (float s : sound.samples)
    Put16(out, static_cast<uint16_t>(
                   static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))));

  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(error, "cannot create " + temp + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return Fail(error, "cannot write " + temp + ": " + why);
    }
    done += static_cast<size_t>(n);
  }
  // fsync before close makes the data durable before the rename shows it under the real name.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temp.c_str());
    return Fail(error, "cannot write " + temp + ": " + std::strerror(errno));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return Fail(error, "cannot replace " + path + ": " + why);
  }
  return true;
}

std::vector<float> Resample(const std::vector<float>& samples, int fromRate, int toRate) {
  if (fromRate == toRate || samples.empty() || fromRate <= 0 || toRate <= 0) return samples;
  // The product is taken in 64 bits. Example: 44100 samples from 44100 Hz to 48000 Hz give 48000
  // samples, output i reading input position i times 0.91875.
  const size_t count = static_cast<size_t>(static_cast<uint64_t>(samples.size()) *
                                           static_cast<uint64_t>(toRate) / fromRate);
  std::vector<float> out(count);
  const double step = static_cast<double>(fromRate) / toRate;
  for (size_t i = 0; i < count; ++i) {
    const double at = i * step;
    const size_t left = static_cast<size_t>(at);
    // Clamping right to the last sample keeps the interpolation inside the input at its end.
    const size_t right = std::min(left + 1, samples.size() - 1);
    const float frac = static_cast<float>(at - left);
    out[i] = samples[left] * (1.0f - frac) + samples[right] * frac;
  }
  return out;
}

MonoSound MakeDrumLoop(int rate) {
  MonoSound sound;
  sound.rate = rate;
  sound.samples.assign(static_cast<size_t>(rate) * 4, 0.0f);
  // A fixed seed with this linear congruential step makes the noise, and so the demo, identical on
  // every run. The top 24 bits map to -1 up to just under +1.
  uint32_t noise = 0x12345678u;
  auto nextNoise = [&noise] {
    noise = noise * 1664525u + 1013904223u;
    return static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
  };
  const float pi = std::numbers::pi_v<float>;
  const size_t beat = static_cast<size_t>(rate) / 2;  // 120 beats a minute
  for (int b = 0; b < 4; ++b) {
    const size_t start = b * beat;
    // Kick on every beat: a sine falling from 120 Hz to 50 Hz.
    float phase = 0.0f;
    for (size_t i = 0; i < beat / 2; ++i) {
      const float t = static_cast<float>(i) / rate;
      // The kick glides from 120 Hz toward 50 Hz over a quarter second. Its phase is summed per
      // sample because the frequency keeps changing.
      const float freq = 50.0f + 70.0f * std::exp(-t * 30.0f);
      phase += 2.0f * pi * freq / rate;
      sound.samples[start + i] += 0.8f * std::exp(-t * 12.0f) * std::sin(phase);
    }
    // Snare on beats 2 and 4: noise and a 200 Hz body.
    if (b % 2 == 1) {
      for (size_t i = 0; i < beat / 2; ++i) {
        const float t = static_cast<float>(i) / rate;
        sound.samples[start + i] +=
            std::exp(-t * 25.0f) * (0.35f * nextNoise() + 0.2f * std::sin(2 * pi * 200.0f * t));
      }
    }
    // Closed hi-hat between the beats: differentiated noise, short.
    float last = 0.0f;
    for (size_t i = 0; i < beat / 8; ++i) {
      const float t = static_cast<float>(i) / rate;
      const float n = nextNoise();
      sound.samples[start + beat / 2 + i] += 0.25f * std::exp(-t * 120.0f) * (n - last);
      last = n;
    }
  }
  // Kick and snare overlap on beats 2 and 4 (up to 0.8 + 0.55), so the sum can pass full scale and
  // is clamped.
  for (float& s : sound.samples) s = std::clamp(s, -1.0f, 1.0f);
  return sound;
}
