// Finding the headset's nodes and the chains' nodes in pw-dump's list.

#include "audiolib/pipewire_graph.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A trimmed pw-dump of a desktop: the headset on card 2 (whose card number
// one PipeWire version gives as a number, another as text), the laptop's own
// card 0, a client and an equaliser chain.
constexpr const char* kDump = R"([
  { "id": 0, "type": "PipeWire:Interface:Core", "info": { "props": { "node.name": "x" } } },
  { "id": 31, "type": "PipeWire:Interface:Node", "info": { "props": {
      "node.name": "alsa_output.pci-0000_00_1f.3.analog-stereo", "media.class": "Audio/Sink",
      "api.alsa.card": 0 } } },
  { "id": 44, "type": "PipeWire:Interface:Node", "info": { "props": {
      "node.name": "alsa_input.usb-Headset-00.mono-fallback", "media.class": "Audio/Source",
      "api.alsa.card": "2" } } },
  { "id": 45, "type": "PipeWire:Interface:Node", "info": { "props": {
      "node.name": "alsa_output.usb-Headset-00.analog-stereo", "media.class": "Audio/Sink",
      "alsa.card": 2 } } },
  { "id": 46, "type": "PipeWire:Interface:Node", "info": { "props": {
      "node.name": "alsa_output.usb-Headset-00.monitor-like", "media.class": "Audio/Sink",
      "api.alsa.card": 2 } } },
  { "id": 50, "type": "PipeWire:Interface:Client", "info": { "props": {
      "node.name": "ruvemo_headset_equaliser" } } },
  { "id": 57, "type": "PipeWire:Interface:Node", "info": { "props": {
      "node.name": "ruvemo_headset_equaliser", "media.class": "Audio/Sink" } } },
  { "id": 58, "type": "PipeWire:Interface:Node", "info": null },
  { "id": -4, "type": "PipeWire:Interface:Node", "info": { "props": { "node.name": "bad" } } },
  { "id": 59, "type": "PipeWire:Interface:Node", "info": { "props": { "node.name": [1] } } },
  "junk"
])";

// Card 2's nodes give their card in three forms: "api.alsa.card" as text (44), "alsa.card" as a
// number (45) and "api.alsa.card" as a number (46). The expectations need the finder to accept
// each of them, and to keep 45 over the later sink 46.
TEST(PipeWireGraph, NodesOfTheHeadsetCardAndOfTheChains) {
  Json::Value dump;
  ASSERT_TRUE(ParseDump(kDump, dump));
  const ChainTargets headset = CardNodes(dump, 2);
  EXPECT_EQ(headset.sink, "alsa_output.usb-Headset-00.analog-stereo") << "the first sink";
  EXPECT_EQ(headset.source, "alsa_input.usb-Headset-00.mono-fallback");
  // Card 0 has a sink but no source, so its source must stay empty rather than be taken from
  // another card.
  EXPECT_EQ(CardNodes(dump, 0).sink, "alsa_output.pci-0000_00_1f.3.analog-stereo");
  EXPECT_EQ(CardNodes(dump, 0).source, "");
  EXPECT_EQ(CardNodes(dump, 7).sink, "");
  EXPECT_EQ(CardNodes(dump, -1).sink, "") << "no card number: no guess";

  // Client 50 carries the same node.name and comes before node 57, so only a lookup that checks
  // the entry's type returns 57.
  EXPECT_EQ(NodeIdByName(dump, "ruvemo_headset_equaliser"), 57) << "a node, not the client";
  // Entries with null info (58), a negative id (-4), an array as name (59) and the bare string
  // "junk" sit among the nodes, and the lookups must step past them.
  EXPECT_EQ(NodeIdByName(dump, "ruvemo_headset_voice.input"), -1);
  // "bad" is present with id -4, so the expected -1 means a negative id counts as no match.
  EXPECT_EQ(NodeIdByName(dump, "bad"), -1) << "no usable id";
}

// The texts are empty, an object, an unterminated array and null: none is a JSON list.
TEST(PipeWireGraph, WhatIsNotAListIsNoGraph) {
  Json::Value dump;
  for (const char* text : {"", "{}", "[1, 2", "null"}) {
    EXPECT_FALSE(ParseDump(text, dump)) << text;
    // Whatever a failed parse leaves in dump, both lookups must still give their not-found values.
    EXPECT_EQ(NodeIdByName(dump, "x"), -1);
    EXPECT_EQ(CardNodes(dump, 0).sink, "");
  }
}

}  // namespace
