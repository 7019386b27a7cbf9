/*
 * Wraps the dynamically loaded audio configuration library for the whole process behind one mutex.
 * Start loads it on the first call only, initialises it until that succeeds, then rebuilds the
 * device list and chooses an output and an input device along with their feature fields. Property
 * hands reads and writes to the library's property function, and the accessors return copies of
 * the shared state under the lock.
 */
#include "devices/headset/headset_audio_library.h"

#include <cwchar>
#include <vector>

#include "platform/debug_output.h"

namespace {

// "GetSupportFeature" answers more than the 1024 bytes of a value buffer may
// hold on some libraries; the buffer is twice that, its first half zeroed.
constexpr size_t kFeatureBufferBytes = 2 * kOsConfValueBufferBytes;
// Fields 0, 4 and 6 are read, so at least seven are needed.
constexpr int kFeatureFieldsNeeded = 7;

// The output device types tried in turn, each with state 1.
constexpr int kOutputTypes[] = {1, 12, 7, 4};

std::vector<std::wstring> SplitFields(const std::wstring& text) {
  std::vector<std::wstring> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(L',', start);
    // Each comma ends a field, so "a,,b" gives three fields with an empty middle one, and empty
    // text gives one empty field.
    fields.push_back(text.substr(start, comma == std::wstring::npos ? comma : comma - start));
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  return fields;
}

}  // namespace

CHeadsetAudioLibrary::CHeadsetAudioLibrary(std::string path) : path_(std::move(path)) {}

CHeadsetAudioLibrary& CHeadsetAudioLibrary::Process() {
  // Built on first use with the default path and shared by every caller that does not pass its own
  // library.
  static CHeadsetAudioLibrary library;
  return library;
}

bool CHeadsetAudioLibrary::Loaded() const {
  std::lock_guard lock(mutex_);
  return loaded_;
}

std::string CHeadsetAudioLibrary::LoadError() const {
  std::lock_guard lock(mutex_);
  return loaded_ ? std::string() : loader_.Error();
}

HeadsetAudioDevices CHeadsetAudioLibrary::Devices() const {
  std::lock_guard lock(mutex_);
  return devices_;
}

void CHeadsetAudioLibrary::ReportOnceLocked(bool& shown, const char* text,
                                            IHeadsetAudioMessages* messages) {
  // Every report reaches the debug output; only the first per flag reaches the user, and only when
  // messages is set.
  DebugOutputF("headset audio: %s", text);
  if (shown) return;
  shown = true;
  if (messages != nullptr) messages->ShowAudioMessage(text);
}

HeadsetAudioDevices CHeadsetAudioLibrary::Start(IHeadsetAudioMessages* messages) {
  std::lock_guard lock(mutex_);
  // tried_ makes the load a single attempt per object, even when it fails.
  if (!tried_) {
    tried_ = true;
    loaded_ = loader_.Load(path_) == OsConfLoad::kLoaded;
    if (loaded_) functions_ = loader_.Functions();
  }
  devices_ = HeadsetAudioDevices{};
  if (!loaded_) return devices_;
  if (!initialised_) {
    // A failed initialisation leaves initialised_ false, so each later Start tries again while the
    // message stays shown only once.
    initialised_ = functions_.ConfLibInit() == 0;
    if (!initialised_) ReportOnceLocked(initMessageShown_, kConfLibInitFailedText, messages);
  }
  functions_.CreateDeviceList();
  int count = 0;
  // No output devices means the result stays not present.
  if (functions_.GetDeviceCount(kOsConfFlowOutput, &count) != 0 || count == 0) return devices_;
  devices_ = ChooseDevicesLocked(messages);
  return devices_;
}

HeadsetAudioDevices CHeadsetAudioLibrary::ChooseDevicesLocked(IHeadsetAudioMessages* messages) {
  HeadsetAudioDevices d;
  // Present is set even when no output matches a listed type, leaving output as a
  // value-initialised record.
  d.present = true;
  int outputs = 0;
  if (functions_.GetDeviceCount(kOsConfFlowOutput, &outputs) != 0) outputs = 0;
  bool found = false;
  for (const int type : kOutputTypes) {
    for (int i = 0; i < outputs && !found; ++i) {
      DeviceRecord r{};
      if (functions_.GetDeviceById(kOsConfFlowOutput, i, &r) != 0) continue;
      if (r.type == type && r.state == 1) {
        d.output = r;
        found = true;
      }
    }
    if (found) break;
  }
  int inputs = 0;
  if (functions_.GetDeviceCount(kOsConfFlowInput, &inputs) != 0) inputs = 0;
  for (int i = 0; i < inputs; ++i) {
    DeviceRecord r{};
    if (functions_.GetDeviceById(kOsConfFlowInput, i, &r) != 0) continue;
    if (r.type == kOsConfTypeInput) {
      d.input = r;
      break;
    }
  }
  bool listed = true;
  // Features are read only for a record whose type is 1 or more; one failed reading is enough to
  // show the message.
  if (d.input.type >= 1) listed = ReadFeaturesLocked(d.input, d.inputFeatures) && listed;
  if (d.output.type >= 1) listed = ReadFeaturesLocked(d.output, d.outputFeatures) && listed;
  if (!listed) ReportOnceLocked(featureMessageShown_, kFeatureListFailedText, messages);
  return d;
}

bool CHeadsetAudioLibrary::ReadFeaturesLocked(const DeviceRecord& device, int features[3]) {
  std::vector<unsigned char> buffer(kFeatureBufferBytes, 0);
  // The call's result is ignored; a buffer left zeroed reads as empty text and yields too few
  // fields.
  functions_.PropertyControl(device, L"GetSupportFeature", buffer.data(), nullptr, 0);
  // Whatever the library wrote, the text ends inside the buffer.
  auto* text = reinterpret_cast<wchar_t*>(buffer.data());
  text[kFeatureBufferBytes / sizeof(wchar_t) - 1] = L'\0';
  const std::vector<std::wstring> fields = SplitFields(text);
  if (fields.size() < kFeatureFieldsNeeded) return false;
  // Non-numeric fields parse as 0.
  features[0] = static_cast<int>(std::wcstol(fields[0].c_str(), nullptr, 10));
  features[1] = static_cast<int>(std::wcstol(fields[4].c_str(), nullptr, 10));
  features[2] = static_cast<int>(std::wcstol(fields[6].c_str(), nullptr, 10));
  return true;
}

int CHeadsetAudioLibrary::Property(const DeviceRecord& device, const wchar_t* name, void* value,
                                   void* second, bool set) const {
  PropertyControlFn call = nullptr;
  {
    std::lock_guard lock(mutex_);
    // The function pointer is copied under the lock and called outside it, so a slow library call
    // does not hold up the other accessors.
    if (loaded_) call = functions_.PropertyControl;
  }
  if (call == nullptr) return kOsConfNotInitialised;
  return call(device, name, value, second, set ? 1 : 0);
}
