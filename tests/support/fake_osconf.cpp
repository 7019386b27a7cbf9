// A hostile stand-in for libosconf.so, for the cases the real library and its
// simulated headset never show. RUVEMO_FAKE_OSCONF picks the behaviour, read
// at every call:
//   "init_fails"      ConfLibInit fails; the rest answers as "plain"
//   "short_features"  "GetSupportFeature" answers three numbers
//   "many_devices"    outputs of types 4, 12 (inactive), 7, 12 and inputs of
//                     types 1 and 2 (inactive), so only the right passes pick
//   anything else     one output (type 1) and one input (type 2)
// Every property get answers "0"; every set succeeds, and the first 32 bits
// of its value are kept for FakeOsConfLastSet (a test looks the function up
// in the loaded library to see what was written).

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>

#include "platform/osconf_abi.h"

namespace {

std::string Mode() {
  const char* v = std::getenv("RUVEMO_FAKE_OSCONF");
  return v != nullptr ? v : "";
}

struct DeviceList {
  const DeviceRecord* records;
  int count;
};

constexpr DeviceRecord kPlainOutputs[] = {{1, 1, 0, 1}};
constexpr DeviceRecord kPlainInputs[] = {{2, 2, 1, 1}};
constexpr DeviceRecord kManyOutputs[] = {
    {11, 4, 0, 1}, {12, 12, 0, 0}, {13, 7, 0, 1}, {14, 12, 0, 1}};
constexpr DeviceRecord kManyInputs[] = {{21, 1, 1, 1}, {22, 2, 1, 0}};

DeviceList Devices(int flow) {
  const bool many = Mode() == "many_devices";
  if (flow == 0) return many ? DeviceList{kManyOutputs, 4} : DeviceList{kPlainOutputs, 1};
  return many ? DeviceList{kManyInputs, 2} : DeviceList{kPlainInputs, 1};
}

std::mutex setsLock;
std::map<std::wstring, int>& Sets() {
  static std::map<std::wstring, int> sets;
  return sets;
}

void Answer(void* value, const wchar_t* text) {
  std::wcsncpy(static_cast<wchar_t*>(value), text, kOsConfValueBufferBytes / sizeof(wchar_t) - 1);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int ConfLibInit(void) {
  return Mode() == "init_fails" ? kOsConfInternalError : kOsConfOk;
}
__attribute__((visibility("default"))) int ConfLibUnInit(void) { return 0; }
__attribute__((visibility("default"))) int CreateDeviceList(void) { return 0; }

__attribute__((visibility("default"))) int GetDeviceCount(int flow, int* count) {
  if (count == nullptr || (flow != 0 && flow != 1)) return kOsConfBadArgument;
  *count = Devices(flow).count;
  return 0;
}

__attribute__((visibility("default"))) int GetDeviceById(int flow, int index, DeviceRecord* out) {
  if (out == nullptr || (flow != 0 && flow != 1)) return kOsConfBadArgument;
  const DeviceList list = Devices(flow);
  if (index < 0 || index >= list.count) return kOsConfNoDevice;
  *out = list.records[index];
  return 0;
}

__attribute__((visibility("default"))) int PropertyControl(DeviceRecord, const wchar_t* name,
                                                           void* value, void*, int set) {
  if (name == nullptr || value == nullptr) return kOsConfBadArgument;
  if (set != 0) {
    int written = 0;
    std::memcpy(&written, value, sizeof(written));
    const std::lock_guard<std::mutex> hold(setsLock);
    Sets()[name] = written;
    return 0;
  }
  if (std::wcscmp(name, L"GetSupportFeature") == 0) {
    Answer(value, Mode() == "short_features" ? L"131075,4,1" : L"131075,0,0,0,4,0,1");
  } else {
    Answer(value, L"0");
  }
  return 0;
}

// The value of the last set of the property (1), or 0 when it was never set.
__attribute__((visibility("default"))) int FakeOsConfLastSet(const wchar_t* name, int* value) {
  const std::lock_guard<std::mutex> hold(setsLock);
  const auto it = Sets().find(name);
  if (it == Sets().end()) return 0;
  *value = it->second;
  return 1;
}

__attribute__((visibility("default"))) int RegisterCallbackFunction(void*, void*) { return 0; }
__attribute__((visibility("default"))) int ShowAsioPanel(void) { return 0; }
__attribute__((visibility("default"))) int PlayTestSound(DeviceRecord) { return 0; }
__attribute__((visibility("default"))) int StopTestSound(DeviceRecord) { return 0; }
__attribute__((visibility("default"))) int CloseTestSound(DeviceRecord) { return 0; }
}
