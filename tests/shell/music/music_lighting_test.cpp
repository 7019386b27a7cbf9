// Music lighting in the main window against the simulated keyboard and the
// real companion playing the demo drum loop (two seconds of drums, two of
// silence): the companion runs only while the keyboard shows a music
// effect; effect 30's preview and the frames streamed to the keyboard follow
// the drums and go dark in the silence; the background sliders reach the
// companion and their labels; "Close_bkColor_btn" clears the music effect's
// background; the closing window leaves no companion behind. A fake
// companion socket shows what the style messages carry.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <numeric>

#include "devices/keyboard/keyboard_device_core.h"
#include "panels/light_control.h"
#include "panels/toolkit/button.h"
#include "panels/toolkit/combo.h"
#include "panels/toolkit/paint_manager.h"
#include "panels/toolkit/progress.h"
#include "panels/toolkit/resource_manager.h"
#include "profiles/data_folders.h"
#include "profiles/json_file.h"
#include "shell/control_classes.h"
#include "shell/lighting_handlers.h"
#include "shell/main_wnd.h"
#include "shell/music/music_wnd.h"
#include "shell/quorvane_usb_device.h"
#include "sim/simulator.h"
#include "tests/shell/qt_app.h"
#include "tests/support/bus_folder_fixture.h"
#include "tests/support/sim_bus.h"

namespace {

const std::string kCompanion = std::string(RUVEMO_BINARY_DIR) + "/bin/ruvemo-audiorecord";
const std::string kDrumLoop = std::string(RUVEMO_BINARY_DIR) + "/share/ruvemo/sounds/drum_loop.wav";

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

int Sum(const std::vector<uint8_t>& bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), 0);
}

// The program's private folders: data, the companion's runtime folder.
class MusicFolders : public BusFolderTest {
 protected:
  void SetUp() override {
    BusFolderTest::SetUp();
    std::filesystem::create_directories(Folder() + "/run");
    std::filesystem::permissions(Folder() + "/run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr) savedRuntime_ = runtime;
    ::setenv("XDG_RUNTIME_DIR", (Folder() + "/run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (Folder() + "/data").c_str(), 1);
    ::setenv("RUVEMO_DATA_DIR", RUVEMO_SOURCE_DIR, 1);
    TestApp();
    CPaintManagerUI::SetResourcePath(std::wstring(L"" RUVEMO_SOURCE_DIR) + L"/skin/");
    CResourceManager::GetInstance().LoadResource(L"res.xml");
    CResourceManager::GetInstance().LoadLanguage(L"lan_en.xml");
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("RUVEMO_DATA_DIR");
    if (savedRuntime_.empty())
      ::unsetenv("XDG_RUNTIME_DIR");
    else
      ::setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    BusFolderTest::TearDown();
  }
  std::string savedRuntime_;
};

class MusicLightingTest : public MusicFolders {
 protected:
  void SetUp() override {
    MusicFolders::SetUp();
    sim = MakeQuickSimulator(Folder());
    ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
    RegisterControlClasses();
    OpenWindow();
  }
  void TearDown() override {
    CloseWindow();
    sim.reset();
    MusicFolders::TearDown();
  }
  // The program's window, up with the keyboard connected and its frames started.
  void OpenWindow() {
    window = new CMainWnd();
    window->Music().Helper().SetProgram(kCompanion, {"--file", kDrumLoop, "--loop"});
    DiscoveryOptions discovery;
    discovery.watchHidraw = false;
    window->SetDiscoveryOptions(discovery);
    ASSERT_TRUE(window->Create(nullptr, L"Brivo75", UI_WNDSTYLE_DIALOG, 0, 0, 0, 800, 572));
    ASSERT_TRUE(SpinUntil(
        [&] {
          keyboard = window->Devices() != nullptr ? window->CurrentDevice() : nullptr;
          return keyboard != nullptr && keyboard->Core().Channel().IsOpen() &&
                 keyboard->FramesStarted();
        },
        4000));
    panel = LightPanelOf(keyboard);
    ASSERT_NE(panel, nullptr);
  }
  void CloseWindow() {
    if (window == nullptr) return;
    window->Shutdown();
    delete window;
    DrainPostedQuit();
    window = nullptr;
  }
  void Send(const wchar_t* type, CControlUI* sender) {
    ASSERT_NE(sender, nullptr);
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    window->Notify(msg);
  }
  void PickEffect(int effect) {
    auto* combo = dynamic_cast<CComboUI*>(panel->Child(L"light_combo_modeSelect"));
    ASSERT_NE(combo, nullptr);
    combo->SelectItem(effect, false, false);
    Send(L"itemselect", combo);
    ASSERT_EQ(keyboard->Core().GetLightInfo().SelectItem, effect);
  }
  CAudioHelper& Helper() { return window->Music().Helper(); }

  std::unique_ptr<CSimulator> sim;
  CMainWnd* window = nullptr;
  CQuorvaneUSBDevice* keyboard = nullptr;
  CLightControlUI* panel = nullptr;
};

TEST_F(MusicLightingTest, TheDrumLoopMovesEffect30AndTheCompanionRunsOnlyWhileItShows) {
  // The default effect needs no sound: no companion.
  EXPECT_FALSE(Helper().Wanted());
  EXPECT_EQ(Helper().ChildPid(), -1);
  CControlUI* musicControls = keyboard->FindSubControl(L"light_music_layout");
  ASSERT_NE(musicControls, nullptr);
  EXPECT_FALSE(musicControls->IsVisible());

  PickEffect(CKeyboardDeviceCore::kSoftwareEffect);
  EXPECT_TRUE(musicControls->IsVisible());
  ASSERT_TRUE(SpinUntil([&] { return Helper().Connected(); }, 5000));
  const pid_t companion = Helper().ChildPid();

  // Over a loop and a half the drums light the keyboard and the silence
  // leaves it dark, in the preview and in the frames the keyboard shows.
  int loudFrame = 0, darkFrames = 0, loudPreview = 0, darkPreviews = 0;
  const uint64_t framesBefore = sim->LightFrameCount(SimProduct::Keyboard);
  SpinUntil(
      [&] {
        const int frame = Sum(sim->LastLightFrame(SimProduct::Keyboard));
        loudFrame = std::max(loudFrame, frame);
        if (frame == 0) ++darkFrames;
        int preview = 0;
        for (const PreviewColour& c : keyboard->Core().PreviewSnapshot())
          preview += c.red + c.green + c.blue;
        loudPreview = std::max(loudPreview, preview);
        if (preview == 0) ++darkPreviews;
        return false;
      },
      5500);
  EXPECT_GT(loudFrame, 0);
  EXPECT_GT(darkFrames, 0);
  EXPECT_GT(loudPreview, 0);
  EXPECT_GT(darkPreviews, 0);
  EXPECT_GT(sim->LightFrameCount(SimProduct::Keyboard), framesBefore + 10);

  // Another effect: the companion is told to stop and goes.
  PickEffect(4);
  EXPECT_FALSE(musicControls->IsVisible());
  ASSERT_TRUE(SpinUntil([&] { return Helper().ChildPid() < 0; }, 3000));
  EXPECT_TRUE(ProcessGone(companion));
}

// Effects the keyboard's page takes without a notification: the stored one
// when the keyboard connects at start, and one another program stored, read
// again when the keyboard asks for it; and the keyboard leaving and coming
// back.
TEST_F(MusicLightingTest, TheCompanionFollowsEffectsTheKeyboardLoadsWithoutANotification) {
  PickEffect(CKeyboardDeviceCore::kSoftwareEffect);
  ASSERT_TRUE(SpinUntil([&] { return Helper().Connected(); }, 5000));
  CloseWindow();

  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(keyboard->Core().GetLightInfo().SelectItem, CKeyboardDeviceCore::kSoftwareEffect);
  EXPECT_TRUE(SpinUntil([&] { return Helper().Connected(); }, 5000));
  EXPECT_TRUE(keyboard->FindSubControl(L"light_music_layout")->IsVisible());

  const std::string profile = keyboard->Core().GetProfilePath();
  Json::Value doc = ReadJson(profile);
  ASSERT_TRUE(doc["Device"][0]["LightInfo"].isObject());
  doc["Device"][0]["LightInfo"]["SelectItem"] = 4;
  doc["Device"][0]["LightInfo"]["OldLedmode"] = 4;
  ASSERT_EQ(WriteJson(profile, doc), 0);
  ASSERT_TRUE(sim->SendEvent(SimProduct::Keyboard, CUsbDeviceCore::kEventSyncReload));
  ASSERT_TRUE(SpinUntil([&] { return keyboard->Core().GetLightInfo().SelectItem == 4; }, 3000));
  EXPECT_TRUE(SpinUntil([&] { return Helper().ChildPid() < 0; }, 3000));
  EXPECT_FALSE(Helper().Wanted());

  // The keyboard on effect 30 leaves and comes back: the companion goes and comes.
  PickEffect(CKeyboardDeviceCore::kSoftwareEffect);
  ASSERT_TRUE(SpinUntil([&] { return Helper().Connected(); }, 5000));
  sim->Unplug(SimProduct::Keyboard);
  EXPECT_TRUE(SpinUntil([&] { return Helper().ChildPid() < 0; }, 3000));
  EXPECT_FALSE(Helper().Wanted());
  ASSERT_TRUE(sim->Plug(SimProduct::Keyboard));
  EXPECT_TRUE(SpinUntil([&] { return Helper().Connected(); }, 5000));
}

TEST_F(MusicLightingTest, ClosingTheProgramLeavesNoCompanion) {
  PickEffect(CKeyboardDeviceCore::kMusicEffect);
  ASSERT_TRUE(SpinUntil([&] { return Helper().Connected(); }, 5000));
  const pid_t companion = Helper().ChildPid();
  ASSERT_GT(companion, 0);
  window->Shutdown();
  EXPECT_EQ(Helper().ChildPid(), -1);
  EXPECT_TRUE(ProcessGone(companion));
}

TEST_F(MusicLightingTest, TheBackgroundSlidersAndTheBackgroundButton) {
  // The software effect shows the colour in silence and the music styles.
  PickEffect(CKeyboardDeviceCore::kSoftwareEffect);
  EXPECT_TRUE(keyboard->FindSubControl(L"music_setting_btn")->IsVisible());
  EXPECT_FALSE(keyboard->FindSubControl(L"Close_bkColor_btn")->IsVisible());
  for (int c = 0; c < 3; ++c) {
    const std::wstring letter(1, L"RGB"[c]);
    auto* slider = dynamic_cast<CSliderUI*>(keyboard->FindSubControl(letter + L"_light_slider"));
    ASSERT_NE(slider, nullptr);
    slider->SetValue(40 + c);
    Send(L"valuechanged", slider);
    EXPECT_EQ(window->Music().Background(c), 40 + c);
    EXPECT_EQ(keyboard->FindSubControl(letter + L"_light_label")->GetText(),
              letter + L" " + std::to_wstring(40 + c));
  }

  // The music effect's background goes black; its mode and foreground stay.
  PickEffect(CKeyboardDeviceCore::kMusicEffect);
  EXPECT_FALSE(keyboard->FindSubControl(L"light_music_layout")->IsVisible());
  EXPECT_TRUE(keyboard->FindSubControl(L"Close_bkColor_btn")->IsVisible());
  AudioLightRecord record;
  record.AudioMode = 2;
  record.BkColorR = 10;
  record.BkColorG = 20;
  record.BkColorB = 30;
  record.FgColorR = 200;
  record.ColorTypeFlags = 1;
  StoreAudioLighting(*keyboard, *panel, record);
  Send(L"click", keyboard->FindSubControl(L"Close_bkColor_btn"));
  const AudioLightRecord cleared = keyboard->Core().GetAudioLightInfo();
  EXPECT_EQ(cleared.AudioMode, 2);
  EXPECT_EQ(cleared.FgColorR, 200);
  EXPECT_EQ(cleared.BkColorR + cleared.BkColorG + cleared.BkColorB, 0);
}

// A listening socket in the companion's place: what the program sends.
class FakeCompanion {
 public:
  explicit FakeCompanion(const std::string& path) {
    listen_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    ok_ = listen_ >= 0 &&
          ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
          ::listen(listen_, 4) == 0;
  }
  ~FakeCompanion() {
    if (peer_ >= 0) ::close(peer_);
    if (listen_ >= 0) ::close(listen_);
  }
  bool Ok() const { return ok_; }
  bool Accept() {
    peer_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer_ < 0) return false;
    timeval timeout{2, 0};
    ::setsockopt(peer_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    return true;
  }
  // The frames received so far (waits at most 2 s for the first).
  std::vector<audiowire::Frame> Read(size_t count) {
    std::vector<audiowire::Frame> frames;
    std::vector<uint8_t> buffer(audiowire::kMaxFrameBytes);
    while (frames.size() < count) {
      const ssize_t n = ::recv(peer_, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      if (auto frame = audiowire::DecodeFrame({buffer.data(), static_cast<size_t>(n)}))
        frames.push_back(*frame);
    }
    return frames;
  }

 private:
  int listen_ = -1;
  int peer_ = -1;
  bool ok_ = false;
};

using Values = std::vector<int32_t>;

TEST_F(MusicFolders, TheChosenStyleReachesTheCompanionWithGreenZeroAsOneAndIsSaved) {
  CMainWnd window;
  CMusicHandlers& music = window.Music();
  FakeCompanion companion(Folder() + "/run/fake.sock");
  ASSERT_TRUE(companion.Ok());
  music.Helper().SetSocketPath(Folder() + "/run/fake.sock");
  music.LoadMusicSettings();  // the shipped styles: style 1 is red 9, green 0, blue 0
  ASSERT_TRUE(music.Helper().ConnectAudioHelper());
  ASSERT_TRUE(companion.Accept());
  // Hello, subscribe, capture on; then the style and the background levels.
  const std::vector<audiowire::Frame> start = companion.Read(7);
  ASSERT_EQ(start.size(), 7u);
  EXPECT_EQ(start[0].values, (Values{audiowire::kHello, static_cast<int32_t>(::getpid())}));
  EXPECT_EQ(start[3].type, audiowire::kStyleFrame);
  EXPECT_EQ(start[3].values, (Values{9, 1, 0}));
  EXPECT_EQ(start[6].values, (Values{audiowire::kBackgroundBlue, 0}));

  // In the music window the user picks style 3 and takes its green to 0.
  music.SetModalHook([](MusicWnd& wnd) {
    wnd.ShowWindow(true, false);
    QCoreApplication::processEvents();
    CPaintManagerUI& pm = wnd.GetPaintManager();
    auto* tab = dynamic_cast<COptionUI*>(pm.FindControl(L"audio_select_tab3"));
    tab->Selected(true, false);
    pm.SendNotify(tab, L"selectchanged", 0, 0, false);
    auto* green = dynamic_cast<CSliderUI*>(pm.FindControl(L"audio_g_slider"));
    green->SetValue(0);
    pm.SendNotify(green, L"valuechanged", 0, 0, false);
    return kMusicWndConfirmed;
  });
  EXPECT_EQ(music.OpenMusicWindow(nullptr, 96), kMusicWndConfirmed);
  const std::vector<audiowire::Frame> style = companion.Read(1);
  ASSERT_EQ(style.size(), 1u);
  EXPECT_EQ(style[0].values, (Values{0, 1, 9}));  // the shipped "Cool": 0, 5, 9

  // Stored as chosen: green 0.
  const Json::Value info = ReadJson(AppDataFolder() + kAudioFileName)["Device"]["AudioLightInfo"];
  EXPECT_EQ(info["nAudioStyle"].asInt(), 2);
  EXPECT_EQ(info["nStyleG2"].asInt(), 0);
  EXPECT_EQ(info["nStyleB2"].asInt(), 9);

  // A music window closed without OK changes nothing.
  music.SetModalHook([](MusicWnd&) { return kMusicWndClosed; });
  EXPECT_EQ(music.OpenMusicWindow(nullptr, 96), kMusicWndClosed);
  EXPECT_EQ(ReadJson(AppDataFolder() + kAudioFileName)["Device"]["AudioLightInfo"], info);
}

}  // namespace
