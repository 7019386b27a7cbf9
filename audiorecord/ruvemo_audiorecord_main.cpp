// ruvemo-audiorecord: the program's music capture companion.

#include <pulse/mainloop-signal.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "audiorecord/client/audio_wire.h"
#include "audiorecord/companion.h"
#include "audiorecord/companion_loop.h"
#include "audiorecord/file_source.h"
#include "audiorecord/pulse_capture.h"
#include "audiorecord/wav_file.h"

namespace {

const char kUsage[] =
    "Usage: ruvemo-audiorecord [--file SOUND.wav [--loop]]\n"
    "The music capture companion of ruvemo: turns what the desktop plays (the\n"
    "monitor of the default sound output, never a microphone) into the packets\n"
    "that drive the keyboard's music lighting. ruvemo starts and stops it.\n"
    "\n"
    "Options:\n"
    "  --file SOUND.wav    play the file's samples into the packets at real-time\n"
    "                      pace instead of capturing (tests and demos)\n"
    "  --loop              with --file: start the file again at its end\n"
    "  --make-demo OUT.wav write the demo drum loop (2 s of drums, 2 s of silence)\n"
    "  -h, --help          print this help and exit\n"
    "  --version           print the version and exit\n"
    "\n"
    "One companion runs per session; a second one says so and ends with status 0.\n"
    "It ends on SIGTERM or SIGINT, on the message 'quit', and when the last\n"
    "program that said hello closes its connection.\n";

// Registered through pa_signal, so it runs inside the main loop rather than in signal context;
// quit makes Run return 0.
void OnQuitSignal(pa_mainloop_api* api, pa_signal_event*, int, void*) { api->quit(api, 0); }

}  // namespace

int main(int argc, char** argv) {
  std::string file, demo;
  bool loop = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("ruvemo-audiorecord %s\n", RUVEMO_VERSION);
      return 0;
    }
    // An option with a value needs a following non-empty argument; otherwise it falls through to
    // the error below as a bad option. A repeated --file or --make-demo replaces the earlier
    // value.
    if ((arg == "--file" || arg == "--make-demo") && i + 1 < argc && argv[i + 1][0]) {
      (arg == "--file" ? file : demo) = argv[++i];
    } else if (arg == "--loop") {
      loop = true;
    } else {
      std::fprintf(stderr, "ruvemo-audiorecord: %s %s\nTry --help.\n",
                   arg.starts_with("-") ? "bad option" : "unexpected argument", argv[i]);
      return 2;
    }
  }
  // --make-demo wins over --file: the demo is written and the program ends without opening the
  // socket or capturing.
  if (!demo.empty()) {
    std::string error;
    if (WriteWavFile(demo, MakeDrumLoop(audiowire::kSampleRate), &error)) return 0;
    std::fprintf(stderr, "ruvemo-audiorecord: %s\n", error.c_str());
    return 1;
  }
  std::vector<float> samples;
  if (!file.empty()) {
    MonoSound sound;
    std::string error;
    if (!ReadWavFile(file, &sound, &error)) {
      std::fprintf(stderr, "ruvemo-audiorecord: %s\n", error.c_str());
      return 1;
    }
    // The file is converted once to the wire rate, so the file source can play it as if it were
    // captured.
    samples = Resample(sound.samples, sound.rate, audiowire::kSampleRate);
  }

  std::string reason;
  const std::string folder = audiowire::ChannelFolder(&reason);
  if (folder.empty()) {
    std::fprintf(stderr, "ruvemo-audiorecord: no private folder for the socket: %s\n",
                 reason.c_str());
    return 1;
  }
  // With SIGPIPE ignored, writing to a client that has gone away fails with an error instead of
  // ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  CCompanionLoop mainloop;
  pa_mainloop_api* api = mainloop.Api();
  int status = 0;
  {
    // The companion lives in this block, so it is destroyed only after the source that feeds it
    // has been reset below.
    CCompanion companion(api);
    switch (companion.Open(folder, &reason)) {
      case CCompanion::OpenResult::kAlreadyRunning:
        std::fprintf(stderr, "ruvemo-audiorecord: %s; this one ends\n", reason.c_str());
        // A second instance is not an error, so it ends with status 0 as the help text says.
        return 0;
      case CCompanion::OpenResult::kFailed:
        std::fprintf(stderr, "ruvemo-audiorecord: %s\n", reason.c_str());
        return 1;
      case CCompanion::OpenResult::kListening:
        break;
    }
    pa_signal_init(api);
    pa_signal_new(SIGTERM, &OnQuitSignal, nullptr);
    pa_signal_new(SIGINT, &OnQuitSignal, nullptr);

    // Both sources deliver mono samples through this lambda, which holds the companion by
    // reference; it stays valid because the source is reset before the block ends.
    auto toCompanion = [&companion](std::span<const float> mono) { companion.OnSamples(mono); };
    std::unique_ptr<IAudioSource> source;
    CPulseCapture* recorder = nullptr;
    if (!file.empty()) {
      source = std::make_unique<CFileSource>(api, std::move(samples), loop, toCompanion);
    } else {
      auto capture = std::make_unique<CPulseCapture>(api, toCompanion);
      capture->Start();
      // The server sends recorded sound in pieces of a few milliseconds:
      // while it records, the loop wakes once a companion wake period.
      mainloop.SetPace(kCompanionWakePeriodUs,
                       [capture = capture.get()] { return capture->Recording(); });
      // Non-owning pointer for the before-wait hook; it stays null with the file source, which has
      // no ReadArrived to call.
      recorder = capture.get();
      source = std::move(capture);
    }
    // What was recorded in one wake-up is read, and the packets made from it
    // go out together, just before the wait.
    mainloop.SetBeforeWait([&companion, recorder] {
      if (recorder != nullptr) recorder->ReadArrived();
      companion.Flush();
    });
    companion.SetBatching(true);
    companion.SetSource(source.get());
    status = mainloop.Run();
    // After Run returns, the pace and before-wait hooks that hold capture, recorder and companion
    // are cleared, and the source is detached from the companion before it is destroyed.
    mainloop.SetPace(0, nullptr);
    mainloop.SetBeforeWait(nullptr);
    companion.SetSource(nullptr);
    source.reset();
    pa_signal_done();
  }
  return status;
}
