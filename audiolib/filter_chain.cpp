/*
 * Writes the headset's equaliser and voice changer as PipeWire drop-ins, each holding one
 * filter-chain module. EqualiserChainText and VoiceChainText describe their nodes and links as a
 * Graph, which GraphText and ModuleText render in the configuration's JSON dialect.
 * CFilterChainFiles::Apply decides from SoundEffects what text each file should hold, and Keep
 * then writes, keeps or removes the file. Repeated calls with the same settings therefore change
 * nothing on disk.
 */
#include "audiolib/filter_chain.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/data_paths.h"
#include "platform/debug_output.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"

namespace {

constexpr const char* kEqualiserFile = "ruvemo-headset-equaliser.conf";
constexpr const char* kVoiceFile = "ruvemo-headset-voice.conf";
// A drop-in of ours is a few kilobytes; anything larger is not one.
constexpr size_t kMaxChainFileSize = 64 * 1024;

// A string of the configuration's JSON dialect: quoted, with quote and
// backslash escaped and control characters left out, so that a node name
// from the server cannot end the string early.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
      out += c;
    }
  }
  out += '"';
  return out;
}

// Numbers with '.' whatever the locale.
std::string Number(double value) {
  char text[32];
  // Always two decimals: 31 becomes 31.00 and 1.41 stays 1.41. A locale that writes a decimal
  // comma has it turned back into a point.
  std::snprintf(text, sizeof(text), "%.2f", value);
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == ',') *p = '.';
  }
  return text;
}

std::string Control(std::string_view name, double value) {
  return Quoted(name) + " = " + Number(value);
}

struct GraphNode {
  std::string type;  // builtin or ladspa
  std::string name;
  std::string plugin;  // ladspa only
  std::string label;
  std::string config;   // the inside of config = { }, may be empty
  std::string control;  // the inside of control = { }
};

struct Graph {
  std::vector<GraphNode> nodes;
  std::vector<std::pair<std::string, std::string>> links;  // output, input
  std::string input;
  std::string output;
};

// type, name and label go out unquoted (the values used here are single words), while plugin, link
// ends and ports are quoted.
std::string GraphText(const Graph& graph) {
  std::string out = "      filter.graph = {\n        nodes = [\n";
  for (const GraphNode& n : graph.nodes) {
    out += "          { type = " + n.type + " name = " + n.name;
    if (!n.plugin.empty()) out += " plugin = " + Quoted(n.plugin);
    out += " label = " + n.label;
    if (!n.config.empty()) out += " config = { " + n.config + " }";
    out += " control = { " + n.control + " } }\n";
  }
  out += "        ]\n        links = [\n";
  for (const auto& [from, to] : graph.links) {
    out += "          { output = " + Quoted(from) + " input = " + Quoted(to) + " }\n";
  }
  out += "        ]\n        inputs = [ " + Quoted(graph.input) + " ]\n        outputs = [ " +
         Quoted(graph.output) + " ]\n      }\n";
  return out;
}

std::string TargetLine(const std::string& target) {
  return target.empty() ? std::string() : "        target.object = " + Quoted(target) + "\n";
}

// Produces a single context.modules entry, whose name and args the chain host reads as its first
// module.
std::string ModuleText(std::string_view description, const Graph& graph, const std::string& props) {
  return "# Written by Ruvemo for the headset; removing this file removes the effect\n"
         "# at the next start of PipeWire.\n"
         "context.modules = [\n"
         "  { name = libpipewire-module-filter-chain\n"
         "    args = {\n"
         "      node.description = " +
         Quoted(description) + "\n      media.name = " + Quoted(description) + "\n" +
         GraphText(graph) + props + "    }\n  }\n]\n";
}

Graph PitchGraph(int semitones) {
  Graph g;
  // The semitone count goes through Number, so -7 is written as -7.00.
  g.nodes.push_back({"ladspa", "pitch", "ladspa-rubberband", "rubberband-pitchshifter-mono", "",
                     Control("Semitones", semitones)});
  g.input = "pitch:Input";
  g.output = "pitch:Output";
  return g;
}

}  // namespace

std::string EqualiserChainText(const std::array<int, 10>& bandsDb, const std::string& targetSink) {
  Graph g;
  for (size_t i = 0; i < bandsDb.size(); ++i) {
    // A band of 30 dB is written as 24.00 and -30 as -24.00.
    const int gain = std::clamp(bandsDb[i], -24, 24);
    g.nodes.push_back({"builtin", "band" + std::to_string(i + 1), "", "bq_peaking", "",
                       Control("Freq", kEqualiserBandHz[i]) + " " + Control("Q", kEqualiserBandQ) +
                           " " + Control("Gain", gain)});
    // Bands are chained in order from band1:Out to band2:In up to band10, so ten bands give nine
    // links.
    if (i > 0) {
      g.links.emplace_back("band" + std::to_string(i) + ":Out",
                           "band" + std::to_string(i + 1) + ":In");
    }
  }
  g.input = "band1:In";
  g.output = "band10:Out";
  // The capture side is the virtual sink that applications play into. The playback side, named
  // with .output, is passive and plays into the target sink, or into the default when the target
  // is empty.
  const std::string props =
      "      audio.channels = 2\n"
      "      audio.position = [ FL FR ]\n"
      "      capture.props = {\n"
      "        node.name = " +
      Quoted(kEqualiserNodeName) +
      "\n"
      "        media.class = Audio/Sink\n"
      "      }\n"
      "      playback.props = {\n"
      "        node.name = " +
      Quoted(std::string(kEqualiserNodeName) + ".output") +
      "\n"
      "        node.passive = true\n" +
      TargetLine(targetSink) + "      }\n";
  return ModuleText("Headset equaliser", g, props);
}

std::string VoiceChainText(int voice, const std::string& targetSource) {
  // A value the library never stores falls back to the first voice.
  const size_t index = voice >= 0 && voice < static_cast<int>(kVoiceSemitones.size())
                           ? static_cast<size_t>(voice)
                           : 0;
  // Voice 2 gives -4 semitones, and an out-of-range voice such as 5 gives -7, like voice 0.
  const Graph g = PitchGraph(kVoiceSemitones[index]);
  // The mirror of the equaliser: the passive capture side, named with .input, records from the
  // target source, and the playback side is the virtual source that applications record from.
  const std::string props =
      "      audio.channels = 1\n"
      "      audio.position = [ MONO ]\n"
      "      capture.props = {\n"
      "        node.name = " +
      Quoted(std::string(kVoiceNodeName) + ".input") +
      "\n"
      "        node.passive = true\n" +
      TargetLine(targetSource) +
      "      }\n"
      "      playback.props = {\n"
      "        node.name = " +
      Quoted(kVoiceNodeName) +
      "\n"
      "        media.class = Audio/Source\n"
      "      }\n";
  return ModuleText("Headset voice changer", g, props);
}

CFilterChainFiles::CFilterChainFiles(std::string folder, ChainTargets targets)
    : folder_(std::move(folder)), targets_(std::move(targets)) {}

std::string CFilterChainFiles::DefaultFolder() {
  return ConfigFolder() + "/pipewire/pipewire.conf.d";
}

std::string CFilterChainFiles::EqualiserPath() const { return folder_ + "/" + kEqualiserFile; }

std::string CFilterChainFiles::VoicePath() const { return folder_ + "/" + kVoiceFile; }

bool CFilterChainFiles::Apply(const SoundEffects& effects) {
  // All ten bands at 0 dB count as flat, so the equaliser file is removed even while the effect is
  // on.
  const bool flat =
      std::all_of(effects.bands.begin(), effects.bands.end(), [](int gain) { return gain == 0; });
  const std::string eq = effects.equaliserOn && !flat
                             ? EqualiserChainText(effects.bands, targets_.sink)
                             : std::string();
  const std::string voice =
      effects.voiceChangerOn ? VoiceChainText(effects.voice, targets_.source) : std::string();
  // Both files are handled before the results are combined, so a failure on the equaliser file
  // does not skip the voice file.
  const bool eqKept = Keep(EqualiserPath(), eq);
  const bool voiceKept = Keep(VoicePath(), voice);
  return eqKept && voiceKept;
}

// Empty text: no file. Otherwise the file holds text, written only when it
// differs from what is there.
bool CFilterChainFiles::Keep(const std::string& path, const std::string& text) {
  if (text.empty()) {
    // ENOTDIR: a part of the folder is a file, so there is no file of ours.
    if (RemoveFile(path) || errno == ENOTDIR) return true;
    DebugOutputF("osconf: cannot remove %s (%s)", path.c_str(), std::strerror(errno));
    return false;
  }
  std::string current;
  // A file that cannot be read or whose text differs is rewritten; an identical one is left
  // untouched.
  if (ReadFileBytes(path, current, kMaxChainFileSize) && current == text) return true;
  // The folder is created first, since the user's drop-in folder need not exist yet.
  if (!MakeFolders(folder_) || WriteFileAtomic(path, text) != 0) {
    DebugOutputF("osconf: cannot write %s (%s)", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}
