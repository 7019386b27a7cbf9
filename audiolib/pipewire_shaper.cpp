/*
 * Turns changes of the equaliser and voice changer settings into actions on a running PipeWire
 * through outside programs. pw-dump reads the graph, pw-cli destroys nodes or sets gains, and the
 * chain host loads a filter chain file. Apply first rewrites the chain files through files_, using
 * targets found in a fresh dump, and then destroys, starts or retunes the live nodes.
 * RemoveLiveChains drops both chains, as FindHeadsetLocked does when no headset is found.
 */
#include "audiolib/pipewire_shaper.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "audiolib/pipewire_graph.h"
#include "platform/debug_output.h"
#include "platform/run_program.h"

namespace {

// Each pw-dump and pw-cli run is given three seconds.
constexpr int kToolTimeoutMs = 3000;
// ruvemo-sound-chain waits at most five seconds for the chain to load.
constexpr int kChainHostTimeoutMs = 7000;

}  // namespace

// An equaliser that is on with every band at 0 counts the same as off.
bool EqualiserShapes(const SoundEffects& effects) {
  return effects.equaliserOn &&
         std::any_of(effects.bands.begin(), effects.bands.end(), [](int g) { return g != 0; });
}

// Null when pw-dump or pw-cli is not found or the chain host is not accepted as a program file.
std::optional<PipeWireTools> PipeWireTools::Find(const std::string& chainHost) {
  PipeWireTools tools{FindProgram("pw-dump"), FindProgram("pw-cli"), chainHost};
  if (tools.dump.empty() || tools.cli.empty() || !IsProgramFile(chainHost)) return std::nullopt;
  return tools;
}

CPipeWireShaper::CPipeWireShaper(std::string folder, PipeWireTools tools, TargetFinder targets)
    : files_(std::move(folder), {}), tools_(std::move(tools)), targets_(std::move(targets)) {}

bool CPipeWireShaper::Apply(const SoundEffects& before, const SoundEffects& now) {
  const bool eqBefore = EqualiserShapes(before);
  const bool eqNow = EqualiserShapes(now);
  // Band changes matter only while the equaliser shapes, and the voice selection only while the
  // changer is on; turning the equaliser on with all bands at 0 changes nothing live.
  const bool eqChanged = eqBefore != eqNow || (eqNow && before.bands != now.bands);
  const bool voiceChanged = before.voiceChangerOn != now.voiceChangerOn ||
                            (now.voiceChangerOn && before.voice != now.voice);
  // Surround, echo, noise reduction and room settings take no action here.
  if (!eqChanged && !voiceChanged) return true;

  Json::Value dump;
  const bool listed = Dump(dump);
  // Targets are refreshed before the files are written, so the chains follow the card's current
  // nodes.
  if (listed && targets_) files_.SetTargets(targets_(dump));
  bool ok = files_.Apply(now);
  if (!listed) return false;  // the files hold the change; the server had no answer

  if (eqChanged) {
    const int id = NodeIdByName(dump, std::string(kEqualiserNodeName));
    // Turned off, the node is destroyed if present; turned on with no node, the chain is started;
    // already live, only the gains are set, without a reload.
    if (!eqNow) {
      ok &= id < 0 || Destroy(id);
    } else if (id < 0) {
      ok &= StartChain(files_.EqualiserPath());
    } else {
      ok &= SetGains(id, now.bands);
    }
  }
  if (voiceChanged) {
    // Another voice is another graph: the chain is loaded anew (the
    // microphone pauses for a moment; the music does not).
    const int id = NodeIdByName(dump, std::string(kVoiceNodeName) + ".input");
    // The voice chain is found by the name of its input node.
    if (id >= 0) ok &= Destroy(id);
    if (now.voiceChangerOn) ok &= StartChain(files_.VoicePath());
  }
  return ok;
}

// Failures here are only logged by Destroy; nothing is reported back.
void CPipeWireShaper::RemoveLiveChains() {
  Json::Value dump;
  if (!Dump(dump)) return;
  for (const std::string& name :
       {std::string(kEqualiserNodeName), std::string(kVoiceNodeName) + ".input"}) {
    const int id = NodeIdByName(dump, name);
    if (id >= 0) Destroy(id);
  }
}

bool CPipeWireShaper::Dump(Json::Value& dump) {
  const ProgramRun run = RunProgram(tools_.dump, {}, kToolTimeoutMs);
  if (run.status != 0 || !ParseDump(run.output, dump)) {
    DebugOutputF("osconf: pw-dump gave no graph (status %d)", run.status);
    return false;
  }
  return true;
}

bool CPipeWireShaper::Destroy(int nodeId) {
  const ProgramRun run =
      RunProgram(tools_.cli, {"destroy", std::to_string(nodeId)}, kToolTimeoutMs);
  if (run.status == 0) return true;
  DebugOutputF("osconf: pw-cli destroy %d failed (status %d)", nodeId, run.status);
  return false;
}

bool CPipeWireShaper::SetGains(int nodeId, const std::array<int, 10>& bands) {
  std::string params = "{ params = [";
  for (size_t i = 0; i < bands.size(); ++i) {
    params += " \"band" + std::to_string(i + 1) + ":Gain\" " +
              std::to_string(std::clamp(bands[i], -24, 24)) + ".0";
  }
  params += " ] }";
  const ProgramRun run = RunProgram(
      tools_.cli, {"set-param", std::to_string(nodeId), "Props", params}, kToolTimeoutMs);
  if (run.status == 0) return true;
  DebugOutputF("osconf: pw-cli set-param %d failed (status %d)", nodeId, run.status);
  return false;
}

// Runs the chain host with the file path; only exit status 0 counts as loaded.
bool CPipeWireShaper::StartChain(const std::string& path) {
  const ProgramRun run = RunProgram(tools_.chainHost, {path}, kChainHostTimeoutMs);
  if (run.status == 0) return true;
  DebugOutputF("osconf: %s did not load %s (status %d)", tools_.chainHost.c_str(), path.c_str(),
               run.status);
  return false;
}
