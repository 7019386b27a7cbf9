#pragma once
// The headset's sound effects on the running PipeWire: the drop-ins of
// CFilterChainFiles (what the server loads at its next start) and the same
// chains changed live, without restarting the server:
//   - a band's gain changes the equaliser node's control (pw-cli set-param),
//     so the music goes on without a gap;
//   - an effect turned on starts ruvemo-sound-chain with its drop-in, which
//     holds the chain until it is destroyed or the server goes;
//   - an effect turned off (or the equaliser made flat) destroys the chain's
//     node (pw-cli destroy), which unloads its module wherever it runs.
// Each step is a child process with a bounded wait, run only when a setting
// of that chain changed; nothing runs while the user changes nothing.

#include <functional>
#include <optional>
#include <string>

#include <json/json.h>

#include "audiolib/filter_chain.h"
#include "audiolib/headset_properties.h"

// The programs the shaper runs, absolute paths.
struct PipeWireTools {
  std::string dump;       // pw-dump
  std::string cli;        // pw-cli
  std::string chainHost;  // ruvemo-sound-chain

  // pw-dump and pw-cli from $PATH and chainHost as given; nothing when one
  // of them is missing.
  static std::optional<PipeWireTools> Find(const std::string& chainHost);
};

// The headset's sink and source in the server's graph (a pw-dump array).
using TargetFinder = std::function<ChainTargets(const Json::Value& dump)>;

class CPipeWireShaper : public ISoundShaper {
 public:
  CPipeWireShaper(std::string folder, PipeWireTools tools, TargetFinder targets);

  bool Apply(const SoundEffects& before, const SoundEffects& now) override;

  // The headset is gone: its chains leave the server's graph. The drop-ins
  // stay, as the user's settings.
  void RemoveLiveChains();

  const CFilterChainFiles& Files() const { return files_; }

 private:
  bool Dump(Json::Value& dump);
  bool Destroy(int nodeId);
  bool SetGains(int nodeId, const std::array<int, 10>& bands);
  bool StartChain(const std::string& path);

  CFilterChainFiles files_;
  PipeWireTools tools_;
  TargetFinder targets_;
};

// Whether the equaliser chain is in the graph for these settings: on, and
// some band not flat.
bool EqualiserShapes(const SoundEffects& effects);
