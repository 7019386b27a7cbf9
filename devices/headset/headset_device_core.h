#pragma once
// CHeadsetDeviceCore: the device side of a headset's object (device kind 7,
// by cable only). Its settings block, sync and listener are those of every
// light-only device (devices/light_only_device_core.h; byte 4 of the block
// is the lighting direction, and an effect number above 8 is written as
// effect 0). Besides that it owns the profile document with the headset
// block and the audio settings (CHeadsetAudio), reads the status block like
// the devices with a battery, and drives the headset's 13 lights from the
// program: the headset shows only the frames it is sent.
//
// Lights. The lighting thread runs whether or not the page is seen and sends
// each frame it publishes as twelve light reports (devices/headset/
// headset_effects.h) on the command interface, under the channel's lighting
// lock and I/O lock:
//  - a frame equal to the last one the headset took is not sent again, so a
//    static colour costs one frame; the thread then sleeps until something
//    changes (HoldsStill);
//  - frames go out at most once per frame period (10 ms); a frame that
//    changed within it goes out at the period's end;
//  - a report the headset refuses does not stop the others; the frame then
//    counts as not taken and is sent whole again after 200 ms;
//  - nothing is sent before the effect has computed its first frame; after a
//    (re)connection the first frame is sent whatever the headset showed;
//  - while the lighting is paused (the synchronised lighting writes the
//    preview) the page's frame timer sends it (PushLightFrame).
//
// Threads: the audio settings, the profile and the connection run on the UI
// thread; the lighting thread sends the frames; the last frame sent is
// guarded by sendLock_.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "devices/headset/headset_audio.h"
#include "devices/headset/headset_effects.h"
#include "devices/light_only_device_core.h"
#include "profiles/hs6533_profiledata.h"

// The headset's row of the default lighting file and of the light library.
inline constexpr int kHeadsetLightTableIndex = 3;
// The highest effect number written to the headset; above it effect 0 goes.
inline constexpr int kHeadsetLastEffect = 8;
// Pause before a frame the headset refused is sent again.
inline constexpr uint64_t kHeadsetLightRetryMs = 200;

class CHeadsetDeviceCore : public CLightOnlyDeviceCore {
 public:
  explicit CHeadsetDeviceCore(CHeadsetAudioLibrary& library = CHeadsetAudioLibrary::Process());
  ~CHeadsetDeviceCore() override;

  // ---- Operations of the object base ----
  // Loads the profile, puts the user's audio levels on the headset
  // (CHeadsetAudio::OnArrival), has the page show the state and starts the
  // lighting thread; the next frame goes to the headset whatever it showed.
  void OnDeviceConnected() override;
  // The status block (6 bytes; byte 3 the connection) to the battery indicator.
  void RefreshPowerStatus() override { ReadPowerStatus(); }
  // Sends the preview while the lighting is paused (the lighting thread
  // sends it otherwise).
  void PushLightFrame() override;

  // ---- Headset ----
  CHeadsetAudio& Audio() { return audio_; }
  CHs6533Profiledata& Document() { return document_; }
  // Frames the headset took, and frames of which it refused a report.
  uint64_t SentLightFrames() const { return sentFrames_.load(); }
  uint64_t RefusedLightFrames() const { return refusedFrames_.load(); }

 protected:
  CBasicProfiledata* ProfileDocument() override { return &document_; }
  // The document, then the audio settings from it.
  void LoadProfileState(const std::string& path) override;
  bool LoadDefaultProfileState(const std::string& path) override;
  const char* DebugName() const override { return "耳机"; }
  void RunOwnStep(int effect) override;
  // Both note that the preview holds a computed frame.
  void RunEffectStep(uint64_t nowMs) override;
  void RunCustomEffect(uint32_t ticks, uint64_t nowMs) override;
  bool StreamsFrames() const override { return true; }
  void OnFramePublished(uint64_t nowMs) override;
  // Static and off, once the headset has the frame.
  bool HoldsStill() const override;

 private:
  // Sends the published preview unless the headset has it (see above).
  // computed: only a frame the effect has computed (the lighting thread's
  // first passes publish the preview as it was before any step).
  void SendLightFrame(uint64_t nowMs, bool computed);

  CHs6533Profiledata document_;
  CHeadsetAudio audio_;
  mutable std::mutex sendLock_;
  HeadsetLightReports lastSent_{};  // the frame the headset took last
  bool hasSent_ = false;            // lastSent_ is what the headset shows
  bool pending_ = false;            // the preview differs from what it shows
  uint64_t nextSendMs_ = 0;         // no frame before this time
  bool stepped_ = false;            // the lighting thread's: a step has computed the preview
  std::atomic<uint64_t> sentFrames_{0};
  std::atomic<uint64_t> refusedFrames_{0};
};
