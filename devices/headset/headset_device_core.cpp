/*
 * Ties a headset's light-only device core to its audio settings and streams each published preview
 * frame to the headset as light reports. The constructor takes the effect codes from the default
 * lighting file; profile loads refresh the audio settings from the document just loaded; a
 * connection clears the send state before loading and starting the lighting thread. Effect steps
 * mark the preview as computed, and OnFramePublished hands it to SendLightFrame, which skips
 * frames the headset already shows, spaces sends by the frame period and delays refused frames;
 * sendLock_ guards that send state.
 */
#include "devices/headset/headset_device_core.h"

#include "devices/device_kind.h"
#include "link/hid_device.h"
#include "platform/debug_output.h"
#include "profiles/data_folders.h"
#include "profiles/small_config.h"

namespace {

std::vector<int> HeadsetEffectCodes(const std::string& defaultDataFolder) {
  LightingNames names;
  // The mode values of the headset's row become the device's effect codes.
  ReadDefaultLightNames(defaultDataFolder + "default_light.json", kHeadsetLightTableIndex, names);
  return names.modeValues;
}

CLightOnlyDeviceCore::Traits HeadsetTraits() {
  CLightOnlyDeviceCore::Traits traits;
  traits.directionInBlock = true;
  traits.lastWrittenEffect = kHeadsetLastEffect;
  return traits;
}

}  // namespace

CHeadsetDeviceCore::CHeadsetDeviceCore(CHeadsetAudioLibrary& library)
    : CLightOnlyDeviceCore(HeadsetTraits()), audio_(document_, library) {
  SetUpDevice(kKindHeadset, kHeadsetFolderName, 0, kHeadsetLightCount,
              HeadsetEffectCodes(GetDefaultDataFolder()));
}

CHeadsetDeviceCore::~CHeadsetDeviceCore() {
  // The threads call this class's hooks: they end before its members go.
  StopThreads();
}

// ---- Profile ----

void CHeadsetDeviceCore::LoadProfileState(const std::string& path) {
  CUsbDeviceCore::LoadProfileState(path);
  // After the base load, so the audio settings come from the document just read.
  audio_.LoadFromProfile();
}

bool CHeadsetDeviceCore::LoadDefaultProfileState(const std::string& path) {
  const bool saved = CUsbDeviceCore::LoadDefaultProfileState(path);
  audio_.LoadFromProfile();
  return saved;
}

// ---- Connecting ----

void CHeadsetDeviceCore::OnDeviceConnected() {
  {
    // A headset plugged in again shows nothing of what it was sent before.
    std::lock_guard<std::mutex> lock(sendLock_);
    // With hasSent_ false the next frame goes out even if it equals lastSent_, and a zero
    // nextSendMs_ drops any retry pause.
    hasSent_ = false;
    nextSendMs_ = 0;
  }
  LoadProfile();
  // After LoadProfile, so the levels put on the headset are the profile's.
  audio_.OnArrival();
  ApplyStateToPage();
  StartLightingThread();
  WakeLightingThread();
}

// ---- Lights ----

void CHeadsetDeviceCore::RunOwnStep(int effect) {
  switch (effect) {
    case kLightEffectWave:
      StepHeadsetWave(frame_, passInfo_, counters_);
      break;
    case kHeadsetEffectRunning:
      StepLightRipple(frame_, passInfo_, counters_, reactive_, kHeadsetLightCount, effect);
      break;
    case kHeadsetEffectZones:
      StepGroupRipple(frame_, passInfo_, counters_, reactive_, kHeadsetZones, effect);
      break;
    default:
      break;
  }
}

void CHeadsetDeviceCore::RunEffectStep(uint64_t nowMs) {
  CLightOnlyDeviceCore::RunEffectStep(nowMs);
  // stepped_ stays true from the first step on; until then publishes send nothing.
  stepped_ = true;
}

void CHeadsetDeviceCore::RunCustomEffect(uint32_t ticks, uint64_t nowMs) {
  CLightOnlyDeviceCore::RunCustomEffect(ticks, nowMs);
  stepped_ = true;
}

void CHeadsetDeviceCore::OnFramePublished(uint64_t nowMs) { SendLightFrame(nowMs, stepped_); }

void CHeadsetDeviceCore::PushLightFrame() {
  // The synchronised lighting writes the preview itself.
  if (channel_.IsLightingPaused()) SendLightFrame(NowMs(), true);
}

bool CHeadsetDeviceCore::HoldsStill() const {
  const int effect = passInfo_.SelectItem;
  if (effect != kLightEffectStatic && effect != kLightEffectOff) return false;
  std::lock_guard<std::mutex> lock(sendLock_);
  // pending_ false means the headset took the current frame, so the thread may sleep.
  return !pending_;
}

void CHeadsetDeviceCore::SendLightFrame(uint64_t nowMs, bool computed) {
  if (!channel_.IsOpen() || !computed) return;
  const HeadsetLightReports reports = BuildHeadsetLightReports(PreviewSnapshot());
  std::lock_guard<std::mutex> lock(sendLock_);
  // Nothing new to send, so nothing is left pending.
  if (hasSent_ && reports == lastSent_) {
    pending_ = false;
    return;
  }
  pending_ = true;
  // pending_ stays true so a later publish sends the frame; sent at 1000 with a 10 ms period, a
  // change at 1005 waits until 1010.
  if (nowMs < nextSendMs_) return;  // within the frame period, or after a refusal
  bool taken = true;
  {
    // Lighting lock before I/O lock, as the channel's other users take them.
    std::lock_guard<std::recursive_mutex> light(channel_.LightLock());
    std::lock_guard<std::recursive_mutex> io(channel_.IoLock());
    CHidDevice& device = channel_.WiredInterface();
    // Every report goes, whatever became of the one before.
    for (const HeadsetLightReport& report : reports)
      if (!device.SetOutputReport(report.data(), static_cast<uint32_t>(report.size())))
        taken = false;
  }
  if (taken) {
    lastSent_ = reports;
    hasSent_ = true;
    pending_ = false;
    nextSendMs_ = nowMs + FramePeriodMs();
    sentFrames_.fetch_add(1);
    return;
  }
  // The whole frame is resent even if unchanged; refused at 1000, the next try is at 1200.
  hasSent_ = false;
  nextSendMs_ = nowMs + kHeadsetLightRetryMs;
  refusedFrames_.fetch_add(1);
  DebugOutput("耳机灯光帧发送失败\n");
}
