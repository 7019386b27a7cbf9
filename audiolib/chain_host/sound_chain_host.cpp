// ruvemo-sound-chain FILE: holds one filter chain of the headset on the
// user's running PipeWire until the chain or the server goes.
//
// FILE is one of the library's drop-ins: the first module of its
// "context.modules" is loaded into this process's own PipeWire context, so
// that the chain appears at once, without restarting the server (the server
// itself loads the same drop-in at its next start). The process puts itself
// in the background: the caller's process ends with status 0 once the chain's
// module has loaded and the server has answered, 1 otherwise, and the chain's
// process ends when its module is destroyed (the library destroys the chain's
// node to turn the effect off), when the server goes away, or on SIGTERM or
// SIGINT. Nothing of it runs while the server has no sound for the chain.

#include <fcntl.h>
#include <pipewire/impl.h>
#include <pipewire/pipewire.h>
#include <poll.h>
#include <signal.h>
#include <spa/utils/json.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A drop-in of ours is a few kilobytes.
constexpr std::streamsize kLargestFile = 64 * 1024;
// How long the caller waits for the chain to load.
constexpr int kLoadTimeoutMs = 5000;

struct ModuleText {
  std::string name;
  std::string args;
};

// The name and args of the first entry of "context.modules" in text.
bool FirstModule(const std::string& text, ModuleText& out) {
  spa_json it[4];
  spa_json_init(&it[0], text.data(), text.size());
  if (spa_json_enter_object(&it[0], &it[1]) <= 0) spa_json_init(&it[1], text.data(), text.size());
  char key[256];
  while (spa_json_get_string(&it[1], key, sizeof key) > 0) {
    if (std::strcmp(key, "context.modules") != 0) {
      const char* skipped = nullptr;
      if (spa_json_next(&it[1], &skipped) <= 0) return false;
      continue;
    }
    if (spa_json_enter_array(&it[1], &it[2]) <= 0) return false;
    if (spa_json_enter_object(&it[2], &it[3]) <= 0) return false;
    while (spa_json_get_string(&it[3], key, sizeof key) > 0) {
      const char* value = nullptr;
      int length = spa_json_next(&it[3], &value);
      if (length <= 0) return false;
      if (spa_json_is_container(value, length))
        length = spa_json_container_len(&it[3], value, length);
      if (std::strcmp(key, "name") == 0) {
        char name[256];
        if (spa_json_parse_stringn(value, length, name, sizeof name) <= 0) return false;
        out.name = name;
      } else if (std::strcmp(key, "args") == 0) {
        out.args.assign(value, static_cast<size_t>(length));
      }
    }
    return !out.name.empty();
  }
  return false;
}

struct Host {
  pw_main_loop* loop = nullptr;
  pw_core* core = nullptr;
  int syncSeq = -1;
  bool synced = false;
  bool failed = false;
  spa_hook coreListener{};
  spa_hook moduleListener{};
};

void OnCoreDone(void* data, uint32_t id, int seq) {
  auto* host = static_cast<Host*>(data);
  if (id == PW_ID_CORE && seq == host->syncSeq) {
    host->synced = true;
    pw_main_loop_quit(host->loop);
  }
}

void OnCoreError(void* data, uint32_t id, int seq, int res, const char* message) {
  auto* host = static_cast<Host*>(data);
  (void)seq;
  (void)message;
  // The server went away (or refused us): nothing is left to hold.
  if (id == PW_ID_CORE) {
    host->failed = true;
    pw_main_loop_quit(host->loop);
  }
  (void)res;
}

void OnModuleDestroy(void* data) {
  auto* host = static_cast<Host*>(data);
  spa_hook_remove(&host->moduleListener);
  pw_main_loop_quit(host->loop);
}

void OnSignal(void* data, int signalNumber) {
  (void)signalNumber;
  pw_main_loop_quit(static_cast<Host*>(data)->loop);
}

void Report(int fd, char status) {
  if (fd < 0) return;
  while (::write(fd, &status, 1) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

// The chain's own process: returns its exit status.
int HoldChain(const ModuleText& module, int reportFd) {
  pw_init(nullptr, nullptr);
  Host host;
  host.loop = pw_main_loop_new(nullptr);
  pw_context* context =
      host.loop != nullptr
          ? pw_context_new(pw_main_loop_get_loop(host.loop),
                           pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", PW_KEY_APP_NAME,
                                             "ruvemo-sound-chain", nullptr),
                           0)
          : nullptr;
  int status = 1;
  if (context != nullptr) {
    pw_loop_add_signal(pw_main_loop_get_loop(host.loop), SIGTERM, OnSignal, &host);
    pw_loop_add_signal(pw_main_loop_get_loop(host.loop), SIGINT, OnSignal, &host);
    pw_core_events coreEvents{};
    coreEvents.version = PW_VERSION_CORE_EVENTS;
    coreEvents.done = OnCoreDone;
    coreEvents.error = OnCoreError;
    pw_impl_module_events moduleEvents{};
    moduleEvents.version = PW_VERSION_IMPL_MODULE_EVENTS;
    moduleEvents.destroy = OnModuleDestroy;
    // The module uses this connection, so losing it ends the chain too.
    host.core = pw_context_connect(context, nullptr, 0);
    pw_impl_module* loaded =
        host.core != nullptr
            ? pw_context_load_module(context, module.name.c_str(), module.args.c_str(), nullptr)
            : nullptr;
    if (loaded != nullptr) {
      pw_core_add_listener(host.core, &host.coreListener, &coreEvents, &host);
      pw_impl_module_add_listener(loaded, &host.moduleListener, &moduleEvents, &host);
      host.syncSeq = pw_core_sync(host.core, PW_ID_CORE, 0);
      pw_main_loop_run(host.loop);
      if (host.synced && !host.failed) {
        Report(reportFd, 0);
        reportFd = -1;
        pw_main_loop_run(host.loop);
        status = 0;
      }
    }
    pw_context_destroy(context);
  }
  Report(reportFd, 1);
  if (host.loop != nullptr) pw_main_loop_destroy(host.loop);
  pw_deinit();
  return status;
}

// The caller's side: waits for the chain's process to say whether it loaded.
int WaitForReport(int fd) {
  pollfd p{fd, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&p, 1, kLoadTimeoutMs);
  } while (ready < 0 && errno == EINTR);
  char status = 1;
  if (ready <= 0 || ::read(fd, &status, 1) != 1) status = 1;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ruvemo-sound-chain FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string text(kLargestFile + 1, '\0');
  in.read(text.data(), kLargestFile + 1);
  text.resize(static_cast<size_t>(in.gcount()));
  ModuleText module;
  if (!in.eof() || text.empty() || !FirstModule(text, module)) {
    std::fprintf(stderr, "ruvemo-sound-chain: %s holds no filter chain\n", argv[1]);
    return 2;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return 1;
  std::fflush(nullptr);
  // Two forks: the chain's process belongs to no one who would have to wait
  // for it, and the caller learns how the loading went.
  const pid_t first = ::fork();
  if (first < 0) return 1;
  if (first == 0) {
    ::close(fds[0]);
    ::setsid();
    const pid_t second = ::fork();
    if (second != 0) ::_exit(second < 0 ? 1 : 0);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      if (null > STDERR_FILENO) ::close(null);
    }
    ::_exit(HoldChain(module, fds[1]));
  }
  ::close(fds[1]);
  int raw = 0;
  while (::waitpid(first, &raw, 0) < 0 && errno == EINTR) {
  }
  const int status = WaitForReport(fds[0]);
  ::close(fds[0]);
  return status;
}
