// The command channel against the simulated devices over the virtual HID bus.

#include "link/device_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <thread>

#include "sim/simulator.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/debug_capture.h"
#include "tests/support/hostile_node.h"
#include "tests/support/sim_bus.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using K = SimFault::Kind;

long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - since).count());
}

size_t CountLines(const DebugCapture& capture, const std::string& text) {
  const auto lines = capture.Lines();
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

SimFault Fault(K kind, int command, unsigned skip = 0, uint8_t status = 0xFF) {
  SimFault f;
  f.kind = kind;
  f.command = command;
  f.skip = skip;
  f.status = status;
  return f;
}

class DeviceChannelTest : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    sim_ = MakeQuickSimulator(Folder());
    channel_ = std::make_unique<CDeviceChannel>();
  }
  void TearDown() override {
    // Destroys the channel first, then the simulator, then the folder fixture: the reverse of the
    // order SetUp builds them in.
    channel_.reset();
    sim_.reset();
    BusFolderTest::TearDown();
  }

  // Plugs the keyboard (by cable or through its receiver) and opens the
  // channel on its command collection, as the discovery code does.
  void Connect(bool viaReceiver, SimProduct product = SimProduct::Keyboard) {
    // The receiver route needs the connection switched over before the product is plugged.
    if (viaReceiver) {
      ASSERT_TRUE(sim_->SetConnection(product, true));
    }
    ASSERT_TRUE(sim_->Plug(product));
    const std::string socket = sim_->SocketPath(product, viaReceiver);
    CHidDevice enumerator;
    ASSERT_TRUE(enumerator.BeginEnumeration());
    std::string path;
    // rfind at position 0 is a prefix test. A path counts only if it starts with this product's
    // socket followed by '?' and names collection 04. If several match, the last one listed wins.
    while (auto p = enumerator.NextDevicePath())
      if (p->rfind(socket + "?", 0) == 0 && p->find("&col04") != std::string::npos) path = *p;
    ASSERT_FALSE(path.empty()) << socket;
    // Opens the interface and sets the open flag and mode under the channel's I/O lock, as the
    // channel's own open code would. No exchange can then see an interface that is open while the
    // flag is still unset.
    std::lock_guard<std::recursive_mutex> io(channel_->IoLock());
    CHidDevice& hid = viaReceiver ? channel_->DongleInterface() : channel_->WiredInterface();
    ASSERT_TRUE(hid.Open(path, true, true, true, false));
    // Collection 04 must be the vendor command collection. Any other usage page means the wrong
    // collection was picked.
    ASSERT_EQ(hid.UsagePage(), 0xFF1C);
    channel_->SetOpen(true);
    // Mode 2 is the receiver route and mode 1 the cable. The mode test shows the effect:
    // PayloadPerPacket is 24 bytes for the receiver and 56 for the cable.
    channel_->SetConnectionMode(viaReceiver ? 2 : 1);
  }

  std::vector<uint8_t> Area(SimArea area) const { return sim_->Memory(SimProduct::Keyboard, area); }
  // The first n bytes of a memory area.
  std::vector<uint8_t> Prefix(SimArea area, size_t n) const {
    std::vector<uint8_t> bytes = Area(area);
    bytes.resize(std::min(n, bytes.size()));
    return bytes;
  }
  // Byte 5 of the info area is the key count. Tables that hold three bytes per key are sized
  // KeyCount() * 3, and the LED index table one byte per key.
  size_t KeyCount() const { return Area(SimArea::Info)[5]; }
  uint64_t Received(uint8_t command) const {
    return sim_->CommandsReceived(SimProduct::Keyboard, command);
  }

  std::unique_ptr<CSimulator> sim_;
  std::unique_ptr<CDeviceChannel> channel_;
};

// A BeginConfig exchange traces six lines: a marker, the 64-byte request as two 32-byte hex lines,
// a second marker, and the reply as two more hex lines.
TEST_F(DeviceChannelTest, TracesRequestAndReplyAsTwoHexLines) {
  Connect(false);
  DebugCapture capture;
  ASSERT_EQ(channel_->BeginConfig(), kCommandSuccess);
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "命令");
  // Bytes print in groups of four, with three spaces after each of the first three groups and two
  // after the later ones. Hex position 9 is therefore byte 3.
  EXPECT_EQ(lines[1],
            "04 01 00 01   00 00 00 00   00 00 00 00   00 00 00 00  00 00 00 00  00 00 00 00  "
            "00 00 00 00  00 00 00 00");
  EXPECT_EQ(lines[2],
            "00 00 00 00   00 00 00 00   00 00 00 00   00 00 00 00  00 00 00 00  00 00 00 00  "
            "00 00 00 00  00 00 00 00");
  EXPECT_EQ(lines[3], "返回");
  EXPECT_EQ(lines[4].substr(0, 2), "04");
  // Byte 3 carries the command in both directions, so this is the reply echoing command 01 from
  // the request.
  EXPECT_EQ(lines[4].substr(9, 2), "01");  // the echo of the command
  EXPECT_EQ(lines[5].size(), lines[4].size());

  // Lighting frames go out without a trace.
  std::vector<uint8_t> frame(KeyCount() * 3, 0x11);
  ASSERT_EQ(channel_->StreamLightFrame(frame.data(), frame.size()), kCommandSuccess);
  EXPECT_EQ(capture.Lines().size(), 6u);
}

TEST_F(DeviceChannelTest, BytesBehindAShorterLastChunkKeepThePreviousChunks) {
  Connect(false);
  // Filling with 1..60 makes every byte show its own position. With a 56-byte wired payload the
  // image goes out as 56 bytes at offset 0, then 4 bytes at offset 56.
  std::vector<uint8_t> macro(60);
  std::iota(macro.begin(), macro.end(), 1);
  DebugCapture capture;
  // The device checks every chunk's checksum, the left-over bytes included.
  ASSERT_EQ(channel_->WriteMacroData(macro.data(), macro.size()), kCommandSuccess);
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[6], "命令");
  // Second request: length 4 at offset 56, data 57..60, then data bytes 5..24
  // of the first chunk still in place.
  EXPECT_EQ(lines[7].substr(9, 16), "15   04 38 00 00");
  EXPECT_EQ(lines[7].substr(28),
            "39 3a 3b 3c   05 06 07 08  09 0a 0b 0c  0d 0e 0f 10  11 12 13 14  15 16 17 18");
  EXPECT_EQ(lines[8], lines[2]);  // bytes 32..63: data 25..56 of the first chunk
  // The simulated macro area must end up holding exactly the 60 bytes sent.
  EXPECT_EQ(Prefix(SimArea::Macro, 60), macro);
}

// infoChunks counts the packets a 34-byte info read takes. Over the cable that is 1 packet of up
// to 56 bytes; over the receiver it is ceil(34 / 24) = 2.
struct ModeCase {
  const char* name;
  bool viaReceiver;
  uint64_t infoChunks;
};

class ChannelModeTest : public DeviceChannelTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ChannelModeTest, ChunkedReadsAndWritesMatchDeviceMemory) {
  const ModeCase& mode = GetParam();
  Connect(mode.viaReceiver);
  // The payload per packet decides the chunk counts checked below.
  const uint32_t payload = mode.viaReceiver ? 24 : 56;
  EXPECT_EQ(channel_->PayloadPerPacket(), payload);

  uint8_t info[34];
  ASSERT_EQ(channel_->ReadDeviceInfo(info), kCommandSuccess);
  EXPECT_EQ(std::vector<uint8_t>(info, info + 34), Area(SimArea::Info));
  EXPECT_EQ(Received(kCmdReadDeviceInfo), mode.infoChunks);

  const uint32_t block = static_cast<uint32_t>(KeyCount() * 3);
  ASSERT_TRUE(channel_->SetBlockSize(static_cast<uint16_t>(block)));
  // Ceiling division. For example, 384 bytes take (384 + 55) / 56 = 7 wired chunks, or (384 + 23)
  // / 24 = 16 receiver chunks.
  const auto chunksOf = [payload](uint32_t n) { return (n + payload - 1) / payload; };

  std::vector<uint8_t> keys(block);
  ASSERT_EQ(channel_->ReadKeyTable(keys.data()), kCommandSuccess);
  EXPECT_EQ(keys, Prefix(SimArea::KeyTable, block));
  EXPECT_EQ(Received(kCmdReadKeyTable), chunksOf(block));

  std::vector<uint8_t> leds(block / 3);
  ASSERT_EQ(channel_->ReadLedIndexTable(leds.data()), kCommandSuccess);
  EXPECT_EQ(leds, Prefix(SimArea::LedIndex, block / 3));

  std::vector<uint8_t> table(block);
  // i * 7 + 3, truncated to a byte, gives neighbouring bytes different values. A chunk placed at a
  // wrong offset would therefore show up.
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 7 + 3);
  ASSERT_EQ(channel_->WriteKeyTable(table.data(), 0), kCommandSuccess);
  ASSERT_EQ(channel_->WriteFnKeyTable(table.data(), 0), kCommandSuccess);
  EXPECT_EQ(Prefix(SimArea::KeyTable, block), table);
  EXPECT_EQ(Prefix(SimArea::FnKeyTable, block), table);

  // Parameters and light tables land at their offsets.
  const std::vector<uint8_t> settings(30, 0x42);
  // 30 bytes at offset 62. The check below reads byte 62 + 29 = 91, the last one written.
  ASSERT_EQ(channel_->WriteParameters(settings.data(), 30, 2 * 31), kCommandSuccess);
  std::vector<uint8_t> back(30);
  ASSERT_EQ(channel_->ReadParameters(back.data(), 30, 2 * 31), kCommandSuccess);
  EXPECT_EQ(back, settings);
  EXPECT_EQ(Area(SimArea::Parameters)[2 * 31 + 29], 0x42);
  const std::vector<uint8_t> lightsBefore = Area(SimArea::LightTables);
  const std::vector<uint8_t> colours(100, 0x77);
  // Group 3 with 512 bytes per group starts at offset 1536. The 100 bytes cover 1536..1635, and
  // the bytes at 1535 and 1636 must keep their earlier values.
  ASSERT_EQ(channel_->WriteLightTable(colours.data(), 100, 3, 512), kCommandSuccess);
  EXPECT_EQ(Area(SimArea::LightTables)[3 * 512 + 99], 0x77);
  EXPECT_EQ(Area(SimArea::LightTables)[3 * 512 + 100], lightsBefore[3 * 512 + 100]);
  EXPECT_EQ(Area(SimArea::LightTables)[3 * 512 - 1], lightsBefore[3 * 512 - 1]);
  std::vector<uint8_t> colourBack(100);
  ASSERT_EQ(channel_->ReadLightTable(colourBack.data(), 100, 3, 512), kCommandSuccess);
  EXPECT_EQ(colourBack, colours);

  uint8_t status[6];
  ASSERT_EQ(channel_->ReadStatus(status, 6, 0), kCommandSuccess);
  EXPECT_EQ(std::vector<uint8_t>(status, status + 6), Area(SimArea::Status));
  EXPECT_EQ(channel_->EnableSoftwareLighting(), kCommandSuccess);
  EXPECT_EQ(sim_->SoftwareLightingRequests(SimProduct::Keyboard), 1u);
  EXPECT_EQ(channel_->EndConfig(), kCommandSuccess);

  // Both routes report a link. Only the receiver route actually sends the query command; the cable
  // route answers without any traffic.
  EXPECT_TRUE(channel_->QueryWirelessLink());
  EXPECT_EQ(Received(kCmdQueryWirelessLink), mode.viaReceiver ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ChannelModeTest,
                         ::testing::Values(ModeCase{"Wired", false, 1},
                                           ModeCase{"Receiver", true, 2}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                           return std::string(info.param.name);
                         });

// The write of 384 bytes at 56 bytes per packet takes 7 chunks. A failing reply ends the transfer,
// so chunksSent shows where it stopped. With skip 1 the fault hits chunk 2, with skip 2 chunk 3.
TEST_F(DeviceChannelTest, FailedRepliesGiveTheirResultCodes) {
  struct Case {
    const char* what;
    SimFault fault;
    int expected;
    uint64_t chunksSent;  // of the 7-chunk key-table write
    long minMs, maxMs;
  };
  SimFault echoThenCorrect = Fault(K::WrongEcho, kCmdWriteKeyTable, 1);
  // thenCorrect makes the device follow the wrong echo with the proper reply. The channel then
  // waits past the stray and completes all 7 chunks.
  echoThenCorrect.thenCorrect = true;
  const Case cases[] = {
      {"status 0xFF at chunk 2", Fault(K::Status, kCmdWriteKeyTable, 1, 0xFF), kCommandStatusFF, 2,
       0, 500},
      {"status 0xFE at chunk 3", Fault(K::Status, kCmdWriteKeyTable, 2, 0xFE), kCommandStatusFE, 3,
       0, 500},
      // The wrong echo is discarded; the wait runs into its time-out.
      {"wrong echo only", Fault(K::WrongEcho, kCmdWriteKeyTable, 1), kCommandNoReply, 2, 950, 1500},
      {"wrong echo, then the reply", echoThenCorrect, kCommandSuccess, 7, 0, 500},
      // One time-out of 1000 ms.
      {"no reply", Fault(K::NoReply, kCmdWriteKeyTable, 0), kCommandNoReply, 1, 950, 1500},
  };
  Connect(false);
  ASSERT_TRUE(channel_->SetBlockSize(384));
  const std::vector<uint8_t> table(384, 0x33);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's fault so that each case sees only its own.
    sim_->ClearFaults(SimProduct::Keyboard);
    sim_->InjectFault(SimProduct::Keyboard, c.fault);
    // The simulator's counters add up across cases, so only the increase made by this call is
    // compared.
    const uint64_t before = Received(kCmdWriteKeyTable);
    const auto start = Clock::now();
    EXPECT_EQ(channel_->WriteKeyTable(table.data(), 0), c.expected);
    const long elapsed = ElapsedMs(start);
    EXPECT_GE(elapsed, c.minMs);
    EXPECT_LT(elapsed, c.maxMs);
    EXPECT_EQ(Received(kCmdWriteKeyTable) - before, c.chunksSent);
    // The channel must be free again after every outcome, failures included.
    EXPECT_FALSE(channel_->IsBusy());
  }
}

// Offsets are 16 bits wide. A transfer whose end lies beyond 0x10000 is refused with
// kCommandBadRange before any packet goes out. Ending at exactly 0x10000 is allowed.
TEST_F(DeviceChannelTest, TransfersPastTheSixteenBitOffsetAreRefusedBeforeSending) {
  Connect(false);
  // 0x10001 bytes are large enough for the longest call below.
  std::vector<uint8_t> buffer(0x10001, 0x5A);
  struct Case {
    const char* what;
    std::function<int()> call;
    uint8_t command;
    int expected;
  } cases[] = {
      // 0xFF00 + 512: the fifth chunk would wrap to offset 0x18.
      {"read 512 bytes at 0xFF00",
       [&] { return channel_->ReadParameters(buffer.data(), 512, 0xFF00); }, kCmdReadParameters,
       kCommandBadRange},
      {"write 2 bytes at 0xFFFF",
       [&] { return channel_->WriteParameters(buffer.data(), 2, 0xFFFF); }, kCmdWriteParameters,
       kCommandBadRange},
      {"read at offset 0x10000",
       [&] { return channel_->ReadParameters(buffer.data(), 1, 0x10000); }, kCmdReadParameters,
       kCommandBadRange},
      // 128 x 512 = 0x10000; 0x80000000 x 2 is 0 in 32 bits.
      {"light group 128", [&] { return channel_->ReadLightTable(buffer.data(), 8, 128, 512); },
       kCmdReadLightTable, kCommandBadRange},
      {"light index whose product wraps",
       [&] { return channel_->WriteLightTable(buffer.data(), 8, 0x80000000u, 2); },
       kCmdWriteLightTable, kCommandBadRange},
      {"macro image of 0x10001 bytes",
       [&] { return channel_->WriteMacroData(buffer.data(), 0x10001); }, kCmdWriteMacroData,
       kCommandBadRange},
      // Ending exactly at 0x10000 is still addressable: it goes to the device,
      // which refuses an offset beyond its memory with status 0xFF.
      {"the last byte, 0xFFFF", [&] { return channel_->ReadParameters(buffer.data(), 1, 0xFFFF); },
       kCmdReadParameters, kCommandStatusFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = Received(c.command);
    EXPECT_EQ(c.call(), c.expected);
    // Refused calls send nothing. The one call that is allowed sends exactly one packet, which the
    // device then fails.
    EXPECT_EQ(Received(c.command) - before, c.expected == kCommandBadRange ? 0u : 1u);
  }
}

TEST_F(DeviceChannelTest, WriteToAVanishedDeviceFails) {
  Connect(false);
  // With the device gone, the first request cannot be written, which the channel reports as
  // kCommandWriteFailed.
  sim_->Unplug(SimProduct::Keyboard);
  EXPECT_EQ(channel_->BeginConfig(), kCommandWriteFailed);
}

// Over the receiver, the 34-byte info read takes two chunks. With skip 1 the second chunk fails
// with status 0xFF.
TEST_F(DeviceChannelTest, ReadDeviceInfoCopiesOnlyWhenEveryChunkArrived) {
  Connect(true);  // two chunks
  uint8_t info[34];
  std::fill(info, info + 34, 0x5A);
  sim_->InjectFault(SimProduct::Keyboard, Fault(K::Status, kCmdReadDeviceInfo, 1, 0xFF));
  EXPECT_EQ(channel_->ReadDeviceInfo(info), kCommandStatusFF);
  // All 34 bytes still hold 0x5A, so the first chunk's data was not copied out on its own. The
  // second call succeeds because the injected fault no longer applies.
  EXPECT_EQ(std::count(info, info + 34, 0x5A), 34);
  EXPECT_EQ(channel_->ReadDeviceInfo(info), kCommandSuccess);
  EXPECT_EQ(std::vector<uint8_t>(info, info + 34), Area(SimArea::Info));
}

// A receiver whose keyboard is unreachable answers kCommandUnreachable right away instead of
// leaving the request to time out.
TEST_F(DeviceChannelTest, ReceiverWithoutItsDeviceAnswersUnreachableAtOnce) {
  Connect(true);
  sim_->SetReachable(SimProduct::Keyboard, false);
  const auto start = Clock::now();
  EXPECT_EQ(channel_->BeginConfig(), kCommandUnreachable);
  uint8_t keys[512];
  EXPECT_EQ(channel_->ReadKeyTable(keys), kCommandUnreachable);
  EXPECT_LT(ElapsedMs(start), 500);  // no second read, no time-out
  // The link query follows reachability in both directions. After the keyboard comes back,
  // commands work again.
  EXPECT_FALSE(channel_->QueryWirelessLink());
  sim_->SetReachable(SimProduct::Keyboard, true);
  EXPECT_TRUE(channel_->QueryWirelessLink());
  EXPECT_EQ(channel_->BeginConfig(), kCommandSuccess);
}

TEST_F(DeviceChannelTest, LightFrameChunksAreDroppedWhileAnExchangeRuns) {
  Connect(false);
  // The status reply is delayed by 300 ms, which keeps an exchange in flight while the frame is
  // streamed.
  SimFault slow = Fault(K::Delay, kCmdReadStatus);
  slow.delayMs = 300;
  sim_->InjectFault(SimProduct::Keyboard, slow);
  auto status = std::async(std::launch::async, [this] {
    uint8_t block[6];
    return channel_->ReadStatus(block, 6, 0);
  });
  // Waits until the status exchange has actually begun. Otherwise the frame could go out before it
  // and be sent whole.
  ASSERT_TRUE(BusFolderTest::WaitFor([this] { return channel_->IsBusy(); }));

  DebugCapture capture;
  std::vector<uint8_t> frame(KeyCount() * 3);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i);
  const auto start = Clock::now();
  bool whole = true;
  EXPECT_EQ(channel_->StreamLightFrame(frame.data(), frame.size(), &whole), kCommandSuccess);
  EXPECT_LT(ElapsedMs(start), 100);  // never waits behind the other exchange
  EXPECT_FALSE(whole);
  // The frame goes out in 56-byte wired chunks. Each chunk dropped leaves one drop line in the
  // debug output, and none of them reaches the device.
  const size_t chunks = (frame.size() + 55) / 56;
  EXPECT_EQ(CountLines(capture, "放弃灯光数据"), chunks);
  EXPECT_EQ(Received(kCmdStreamLightFrame), 0u);
  EXPECT_EQ(status.get(), kCommandSuccess);

  // Once the channel is idle again, the same frame goes out whole and the simulator assembles
  // exactly one frame equal to it.
  EXPECT_EQ(channel_->StreamLightFrame(frame.data(), frame.size(), &whole), kCommandSuccess);
  EXPECT_TRUE(whole);
  EXPECT_EQ(Received(kCmdStreamLightFrame), chunks);
  EXPECT_EQ(sim_->LightFrameCount(SimProduct::Keyboard), 1u);
  EXPECT_EQ(sim_->LastLightFrame(SimProduct::Keyboard), frame);
}

TEST_F(DeviceChannelTest, RemovalDuringAKeyTableReadEndsItWithinItsTimeOut) {
  Connect(false);
  ASSERT_TRUE(channel_->SetBlockSize(384));
  // Skip 3: the keyboard disappears while the fourth chunk is being read.
  sim_->InjectFault(SimProduct::Keyboard, Fault(K::Remove, kCmdReadKeyTable, 3));
  std::vector<uint8_t> keys(384, 0xEE);
  const auto start = Clock::now();
  const int result = channel_->ReadKeyTable(keys.data());
  // Depending on timing, the removal shows up either as a missing reply or as a failed write.
  EXPECT_TRUE(result == kCommandNoReply || result == kCommandWriteFailed) << result;
  EXPECT_LT(ElapsedMs(start), 1000);
  EXPECT_EQ(Received(kCmdReadKeyTable), 4u);
  // The chunks before the removal arrived; nothing after them.
  EXPECT_EQ(keys[3 * 56 - 1], Area(SimArea::KeyTable)[3 * 56 - 1]);
  EXPECT_EQ(keys[3 * 56], 0xEE);
  // The channel keeps its handle, but every later write to the removed node fails.
  EXPECT_EQ(channel_->BeginConfig(), kCommandWriteFailed);
}

// Three threads on one channel: key-table reads and settings writes under the
// command lock, lighting frames under the lighting lock.
TEST_F(DeviceChannelTest, CommandsAndFramesFromThreeThreadsInterleaveByPacket) {
  Connect(false);
  const uint32_t block = static_cast<uint32_t>(KeyCount() * 3);
  ASSERT_TRUE(channel_->SetBlockSize(static_cast<uint16_t>(block)));
  const std::vector<uint8_t> expectedKeys = Prefix(SimArea::KeyTable, block);
  DebugCapture capture;
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::atomic<bool> frameInsideCommand{false};
  std::atomic<uint64_t> framesSent{0};

  // Runs at least 20 rounds. After that it keeps going, for up to 5 s in all, until a frame chunk
  // has been seen landing in the middle of a key-table read.
  std::thread reader([&] {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int rounds = 0;
    while (rounds < 20 || (!frameInsideCommand && Clock::now() < deadline)) {
      const uint64_t before = Received(kCmdStreamLightFrame);
      std::vector<uint8_t> keys(block);
      if (channel_->ReadKeyTable(keys.data()) != kCommandSuccess || keys != expectedKeys)
        ++failures;
      // A frame chunk that reached the device while the table was being read
      // went between two of its packets.
      if (Received(kCmdStreamLightFrame) > before) frameInsideCommand = true;
      ++rounds;
    }
    // Setting done ends the writer and lighting loops, so the joins below cannot hang.
    done = true;
  });
  std::thread writer([&] {
    uint8_t settings[30];
    for (int i = 0; !done; ++i) {
      // Each round writes a different fill value. The read-back must match it, so any traffic from
      // another thread mixed into these packets would show up as a failure.
      std::fill(settings, settings + 30, static_cast<uint8_t>(i));
      if (channel_->WriteParameters(settings, 30, 31) != kCommandSuccess) ++failures;
      uint8_t back[30];
      if (channel_->ReadParameters(back, 30, 31) != kCommandSuccess ||
          !std::equal(back, back + 30, settings))
        ++failures;
    }
  });
  std::thread lighting([&] {
    std::vector<uint8_t> frame(block, 0x20);
    while (!done) {
      // StreamLightFrame returns success even when it drops chunks, so the count of frames sent
      // includes frames that were dropped in part.
      if (channel_->StreamLightFrame(frame.data(), frame.size()) != kCommandSuccess) ++failures;
      ++framesSent;
    }
  });
  reader.join();
  writer.join();
  lighting.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(frameInsideCommand.load());
  // Every frame chunk was either sent or dropped, none queued.
  const uint64_t chunksPerFrame = (block + 55) / 56;
  EXPECT_EQ(Received(kCmdStreamLightFrame) + CountLines(capture, "放弃灯光数据"),
            framesSent.load() * chunksPerFrame);
  EXPECT_FALSE(channel_->IsBusy());
}

// ---- Devices that answer what they should not ----

class HostileChannelTest : public BusFolderTest {
 protected:
  using Report = HostileNode::Report;
  using Answers = std::vector<HostileNode::Answer>;

  void SetUp() override {
    BusFolderTest::SetUp();
    // The node starts with the Sound script, which answers every request correctly. Each test
    // replaces it where a case needs other answers.
    node_ = std::make_unique<HostileNode>(Folder(), HostileNode::Sound);
    ASSERT_TRUE(node_->Start());
    path_ = node_->CollectionPath("&col04");
    ASSERT_FALSE(path_.empty());
    // Opens the wired record on collection 04. The receiver variant later passes true and mode 2
    // instead.
    ASSERT_TRUE(channel_.OpenRecord(false, path_, 1));
  }
  void TearDown() override {
    // Both interfaces are closed before the node goes away. A test may have switched the channel
    // to the receiver interface.
    channel_.WiredInterface().Close();
    channel_.DongleInterface().Close();
    node_.reset();
    BusFolderTest::TearDown();
  }

  std::unique_ptr<HostileNode> node_;
  std::string path_;
  // A plain member: the channel lives exactly as long as the fixture.
  CDeviceChannel channel_;
};

// What a sound device would have sent for a 384-byte key-table read.
std::vector<uint8_t> KeyTableAsSent() {
  // Byte i holds i modulo 256, so the 384 bytes run 0..255 and then 0..127.
  std::vector<uint8_t> table(384);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i);
  return table;
}

// A script maps each request to a list of answers, each a report plus a delay in ms. Judging by
// the case names, the three numbers in Shifted change the echoed command, length and offset.
TEST_F(HostileChannelTest, OnlyTheReplyToTheRequestCounts) {
  using HN = HostileNode;
  struct Case {
    const char* what;
    HostileNode::Script script;
    int expected;
    long minMs, maxMs;
  };
  const Case cases[] = {
      {"another offset, then nothing",
       [](const Report& r) {
         // A reply with the offset shifted by 56 looks like the reply to the next chunk. It must
         // be discarded, and the first chunk then times out after about 1000 ms.
         return Answers{{HN::Shifted(r, 0, 0, 56), 0}};
       },
       kCommandNoReply, 950, 1500},
      {"another offset, then the reply",
       [](const Report& r) {
         return Answers{{HN::Shifted(r, 0, 0, 1), 0}, {HN::Reply(r), 0}};
       },
       kCommandSuccess, 0, 500},
      {"another length, then the reply",
       [](const Report& r) {
         return Answers{{HN::Shifted(r, 0, 1, 0), 0}, {HN::Reply(r), 0}};
       },
       kCommandSuccess, 0, 500},
      {"the reply to another command, then the reply",
       [](const Report& r) {
         return Answers{{HN::Shifted(r, 1, 0, 0), 0}, {HN::Reply(r), 0}};
       },
       kCommandSuccess, 0, 500},
      // Each chunk's second answer comes while the next chunk waits.
      {"every answer twice",
       [](const Report& r) {
         // The duplicate, sent 5 ms later, arrives while the next chunk's request is waiting. Its
         // offset does not match that chunk, so it must be skipped.
         return Answers{{HN::Reply(r), 0}, {HN::Reply(r), 5}};
       },
       kCommandSuccess, 0, 500},
      // Strays do not restart the wait: it ends one time-out after the request.
      {"a stray every 300 ms",
       [](const Report& r) {
         const Report stray = HN::Shifted(r, 0, 0, 56);
         // Strays arrive at 0, 300, 600, 900 and 1200 ms. Ending before 1250 ms shows the time-out
         // counts from the request and is not restarted by each stray.
         return Answers{{stray, 0}, {stray, 300}, {stray, 300}, {stray, 300}, {stray, 300}};
       },
       kCommandNoReply, 950, 1250},
  };
  ASSERT_TRUE(channel_.SetBlockSize(384));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    node_->SetScript(c.script);
    // The node's request counts add up across cases, so only the increase is compared.
    const size_t before = node_->Requests(kCmdReadKeyTable);
    std::vector<uint8_t> keys(384, 0xEE);
    const auto start = Clock::now();
    EXPECT_EQ(channel_.ReadKeyTable(keys.data()), c.expected);
    const long elapsed = ElapsedMs(start);
    EXPECT_GE(elapsed, c.minMs);
    EXPECT_LT(elapsed, c.maxMs);
    if (c.expected == kCommandSuccess) {
      EXPECT_EQ(keys, KeyTableAsSent());
      // A full table of 384 bytes takes 7 requests of 56 bytes.
      EXPECT_EQ(node_->Requests(kCmdReadKeyTable) - before, 7u);
    } else {
      // The first chunk got no reply: nothing was stored, nothing more sent.
      EXPECT_EQ(std::count(keys.begin(), keys.end(), 0xEE), 384);
      EXPECT_EQ(node_->Requests(kCmdReadKeyTable) - before, 1u);
    }
  }
}

TEST_F(HostileChannelTest, ABatchStopsAtItsFirstTimeOut) {
  // A script with no answers makes the node silent.
  node_->SetScript([](const Report&) { return Answers{}; });
  ASSERT_TRUE(channel_.SetBlockSize(384));
  std::vector<uint8_t> keys(384, 0xEE);
  uint8_t info[34] = {};
  const uint8_t settings[30] = {};
  const auto start = Clock::now();
  EXPECT_EQ(channel_.BeginConfig(), kCommandNoReply);
  EXPECT_EQ(channel_.ReadDeviceInfo(info), kCommandNoReply);
  EXPECT_EQ(channel_.ReadKeyTable(keys.data()), kCommandNoReply);
  EXPECT_EQ(channel_.WriteParameters(settings, 30, 0), kCommandNoReply);
  EXPECT_EQ(channel_.EndConfig(), kCommandNoReply);
  // Once BeginConfig times out, every later call of the batch returns kCommandNoReply without
  // sending anything. EndConfig closes the batch.
  EXPECT_LT(ElapsedMs(start), 1500);  // one time-out, not five
  EXPECT_EQ(node_->Requests(), 1u);   // BeginConfig only

  // Outside a batch a time-out stops nothing: each command is sent.
  uint8_t status[6];
  // This status read is sent and waits out its own time-out. The script switch then lets the next
  // read through, which makes two status requests in all.
  EXPECT_EQ(channel_.ReadStatus(status, 6, 0), kCommandNoReply);
  node_->SetScript(HostileNode::Sound);
  EXPECT_EQ(channel_.ReadStatus(status, 6, 0), kCommandSuccess);
  EXPECT_EQ(node_->Requests(kCmdReadStatus), 2u);

  // The next batch is sent whole.
  EXPECT_EQ(channel_.BeginConfig(), kCommandSuccess);
  EXPECT_EQ(channel_.ReadKeyTable(keys.data()), kCommandSuccess);
  EXPECT_EQ(channel_.EndConfig(), kCommandSuccess);
  EXPECT_EQ(keys, KeyTableAsSent());
  // Only the second EndConfig reached the node. The first one was refused inside the stopped
  // batch.
  EXPECT_EQ(node_->Requests(kCmdEndConfig), 1u);
}

TEST_F(HostileChannelTest, AnotherThreadsCommandsAreNotPartOfAStoppedBatch) {
  // Byte 3 holds the command, so only BeginConfig goes unanswered.
  node_->SetScript(
      [](const Report& r) { return r[3] == kCmdBeginConfig ? Answers{} : HostileNode::Sound(r); });
  EXPECT_EQ(channel_.BeginConfig(), kCommandNoReply);
  uint8_t status[6];
  // The other thread's read is sent and succeeds. The stopped batch belongs to the thread that
  // started it.
  std::thread other([&] { EXPECT_EQ(channel_.ReadStatus(status, 6, 0), kCommandSuccess); });
  other.join();
  EXPECT_EQ(channel_.ReadStatus(status, 6, 0), kCommandNoReply);  // this thread's batch
  EXPECT_EQ(channel_.EndConfig(), kCommandNoReply);
  // Only the other thread's status read reached the node.
  EXPECT_EQ(node_->Requests(kCmdReadStatus), 1u);
}

// A caller that gives up on a batch at its link check (the receiver guard)
// leaves no stopped batch behind to refuse its later commands.
TEST_F(HostileChannelTest, TheLinkCheckEndsAStoppedBatch) {
  // Switches the channel from the cable record to the receiver record on the same node.
  channel_.WiredInterface().Close();
  ASSERT_TRUE(channel_.OpenRecord(true, path_, 2));
  EXPECT_EQ(channel_.BeginConfig(), kCommandSuccess);
  node_->Remove();
  uint8_t block[30];
  // The node is gone, so the write fails in the middle of the batch.
  EXPECT_EQ(channel_.ReadParameters(block, 30, 0), kCommandWriteFailed);
  // The link check fails without sending a query, and it also ends the stopped batch.
  EXPECT_FALSE(channel_.QueryWirelessLink());
  EXPECT_EQ(node_->Requests(kCmdQueryWirelessLink), 0u);

  ASSERT_TRUE(node_->Start());
  ASSERT_TRUE(channel_.OpenRecord(true, path_, 2));
  uint8_t status[6];
  // With the node back, a plain command goes out again. EndConfig was never called, yet nothing is
  // refused as part of the old batch.
  EXPECT_EQ(channel_.ReadStatus(status, 6, 0), kCommandSuccess);
}

}  // namespace
