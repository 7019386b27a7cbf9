/*
 * Follows the default output's monitor through a chain of libpulse callbacks. A ready context
 * subscribes to server events and asks for server info, the default sink's info names its monitor,
 * and UseMonitor opens, moves or closes the recording stream to match. Read notifications only set
 * arrived_, and ReadArrived later drains the stream into sink_. A failed or ended context closes
 * the stream and arms retry_, whose expiry drops the context and connects anew. A stream opens
 * only while active_ is set, the context is ready and a monitor is known.
 */
#include "audiorecord/pulse_capture.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/debug_output.h"

namespace {
// The retry delay starts at 1000 ms and doubles up to this cap, so retries come after 1, 2, 4, 8,
// 16, then 30 s each time (32 clamped to 30).
constexpr int kMaxRetryDelayMs = 30000;
// 10 ms fragments; the server keeps at most four of them for us, and what
// piles up beyond three here (the loop was busy) is dropped, oldest first.
constexpr uint32_t kFragmentFrames = audiowire::kSampleRate / 100;
// At 48000 Hz a fragment is 480 frames of 4-byte mono floats, 1920 bytes; the server limit is 7680
// bytes and the local backlog limit 5760.
constexpr uint32_t kFragmentBytes = kFragmentFrames * sizeof(float);
constexpr size_t kBacklogBytes = 3 * kFragmentBytes;
}  // namespace

CPulseCapture::CPulseCapture(pa_mainloop_api* api, SampleSink sink)
    : api_(api), sink_(std::move(sink)), retry_(api, [this] { Retry(); }) {}

CPulseCapture::~CPulseCapture() { Disconnect(); }

void CPulseCapture::Start() { Connect(); }

// A failure to create or start connecting the context goes straight to the retry timer; otherwise
// the outcome arrives later in OnContextState. NOAUTOSPAWN keeps libpulse from starting a server
// itself.
void CPulseCapture::Connect() {
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Ruvemo music lighting");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "org.ruvemo.audiorecord");
  context_ = pa_context_new_with_proplist(api_, "Ruvemo music lighting", props);
  pa_proplist_free(props);
  if (!context_) {
    ScheduleRetry();
    return;
  }
  pa_context_set_state_callback(context_, &OnContextState, this);
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    Disconnect();
    ScheduleRetry();
  }
}

// The callbacks are cleared before disconnecting so that no late state or subscription event
// reaches this object for a dropped context. monitor_ is cleared so that the next ready context's
// lookup counts as a change in UseMonitor.
void CPulseCapture::Disconnect() {
  CloseStream();
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  monitor_.clear();
}

// The notice is printed once per outage, since reportedNoServer_ is reset only when a context
// becomes ready. The timer is armed with the current delay before it doubles, so the first retry
// comes after 1 s.
void CPulseCapture::ScheduleRetry() {
  if (!reportedNoServer_) {
    reportedNoServer_ = true;
    std::fprintf(stderr, "ruvemo-audiorecord: no sound server; waiting for one to appear\n");
    DebugOutput("audio companion: no sound server, waiting");
  }
  retry_.ArmAt(CLoopTimer::NowUs() + static_cast<uint64_t>(retryDelayMs_) * 1000);
  retryDelayMs_ = std::min(retryDelayMs_ * 2, kMaxRetryDelayMs);
}

// Runs from the timer, outside any context callback, so it may free the failed context before
// creating the next one.
void CPulseCapture::Retry() {
  Disconnect();
  Connect();
}

void CPulseCapture::OnContextState(pa_context* context, void* self) {
  auto* capture = static_cast<CPulseCapture*>(self);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      if (capture->reportedNoServer_) {
        std::fprintf(stderr, "ruvemo-audiorecord: sound server found\n");
        capture->reportedNoServer_ = false;
      }
      capture->retryDelayMs_ = 1000;
      pa_context_set_subscribe_callback(context, &OnSubscription, capture);
      if (pa_operation* op =
              pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
        pa_operation_unref(op);
      capture->AskDefaultOutput();
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      // The context is let go from the retry timer, not inside its own callback.
      capture->CloseStream();
      capture->ScheduleRetry();
      break;
    default:
      break;
  }
}

void CPulseCapture::OnSubscription(pa_context*, pa_subscription_event_type_t type, uint32_t,
                                   void* self) {
  // A server change event comes, among others, when the default output changes.
  if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
    static_cast<CPulseCapture*>(self)->AskDefaultOutput();
}

void CPulseCapture::AskDefaultOutput() {
  if (pa_operation* op = pa_context_get_server_info(context_, &OnServerInfo, this))
    pa_operation_unref(op);
}

void CPulseCapture::OnServerInfo(pa_context* context, const pa_server_info* info, void* self) {
  auto* capture = static_cast<CPulseCapture*>(self);
  if (!info || !info->default_sink_name || !*info->default_sink_name) {
    capture->UseMonitor({});
    return;
  }
  if (pa_operation* op =
          pa_context_get_sink_info_by_name(context, info->default_sink_name, &OnSinkInfo, self))
    pa_operation_unref(op);
}

void CPulseCapture::OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
  // libpulse calls this once more with eol positive after the last entry, and with eol negative on
  // failure; only a call that carries a sink acts.
  if (eol != 0 || !info) return;
  static_cast<CPulseCapture*>(self)->UseMonitor(
      info->monitor_source_name ? info->monitor_source_name : std::string());
}

void CPulseCapture::UseMonitor(const std::string& monitor) {
  if (monitor == monitor_) return;
  DebugOutputF("audio companion: default output's monitor is '%s'", monitor.c_str());
  monitor_ = monitor;
  if (monitor_.empty()) {
    CloseStream();
  } else if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
    if (pa_operation* op = pa_context_move_source_output_by_name(
            context_, pa_stream_get_index(stream_), monitor_.c_str(), nullptr, nullptr))
      pa_operation_unref(op);
  } else {
    CloseStream();
    OpenStream();
  }
}

void CPulseCapture::SetActive(bool active) {
  active_ = active;
  if (active)
    OpenStream();
  else
    CloseStream();
}

void CPulseCapture::OpenStream() {
  if (!active_ || stream_ || !context_ || monitor_.empty() ||
      pa_context_get_state(context_) != PA_CONTEXT_READY)
    return;
  const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, audiowire::kSampleRate, 1};
  stream_ = pa_stream_new(context_, "Music lighting", &format, nullptr);
  if (!stream_) return;
  pa_stream_set_state_callback(stream_, &OnStreamState, this);
  pa_stream_set_read_callback(stream_, &OnStreamRead, this);
  pa_buffer_attr attr{};
  // The server keeps at most four fragments for this stream and hands them over about every 10 ms.
  // The -1 values leave the playback-only fields to the server.
  attr.maxlength = 4 * kFragmentBytes;
  attr.fragsize = kFragmentBytes;
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  // Recording lets the output suspend when nothing plays: no wake-ups then.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                    PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
  if (pa_stream_connect_record(stream_, monitor_.c_str(), &attr, flags) < 0) {
    DebugOutputF("audio companion: cannot record %s: %s", monitor_.c_str(),
                 pa_strerror(pa_context_errno(context_)));
    CloseStream();
  }
}

void CPulseCapture::CloseStream() {
  if (!stream_) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
  arrived_ = false;
}

void CPulseCapture::OnStreamState(pa_stream* stream, void* self) {
  auto* capture = static_cast<CPulseCapture*>(self);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  DebugOutputF("audio companion: recording stream state %d", static_cast<int>(state));
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
    // The monitor went away (its output was removed): follow the new default.
    capture->CloseStream();
    // Clearing monitor_ makes the next default-output answer count as a change even when it names
    // the same monitor, so UseMonitor opens a new stream.
    capture->monitor_.clear();
    capture->AskDefaultOutput();
  }
}

void CPulseCapture::OnStreamRead(pa_stream*, size_t, void* self) {
  static_cast<CPulseCapture*>(self)->arrived_ = true;
}

void CPulseCapture::ReadArrived() {
  if (!arrived_ || stream_ == nullptr) return;
  arrived_ = false;
  ReadStream(stream_);
}

void CPulseCapture::ReadStream(pa_stream* stream) {
  // A backlog means the loop was held up: drop the oldest audio instead of
  // catching up, so the lights show what plays now.
  while (pa_stream_readable_size(stream) > kBacklogBytes) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
    pa_stream_drop(stream);
  }
  for (;;) {
    const void* data = nullptr;
    size_t bytes = 0;
    // Each piece is dropped only after the sink has used it, because the peeked pointer stays
    // valid only until pa_stream_drop.
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
    const size_t count = bytes / sizeof(float);
    if (data) {
      sink_(std::span<const float>(static_cast<const float*>(data), count));
    } else {
      const std::vector<float> hole(count, 0.0f);  // a gap in the recording
      sink_(hole);
    }
    pa_stream_drop(stream);
  }
}
