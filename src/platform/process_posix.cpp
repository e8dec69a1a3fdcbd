#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/process.h"

namespace vornak {

bool ReserveStandardStreamIfClosed(int fd) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  // The lowest free number: `fd` itself, as the lower ones are taken by now.
  const int opened = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
  if (opened >= 0 && opened != fd) ::close(opened);
  return true;
}

bool DescriptorIsTerminal(int fd) { return ::isatty(fd) == 1; }

long WriteDescriptor(int fd, const char* data, size_t size) {
  for (;;) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    return static_cast<long>(written);
  }
}

const char* const kModuleSuffix = ".so";

void* LoadModuleEntry(const std::string& path, const char* entry, std::string& why, bool& missing_entry) {
  missing_entry = false;
  // RTLD_LOCAL: a module's own copies of the core stay its own.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* error = ::dlerror();
    why = error ? error : "";
    // The loader's text starts with the path, which the caller names already.
    if (why.starts_with(path + ": ")) why.erase(0, path.size() + 2);
    return nullptr;
  }
  if (void* address = ::dlsym(module, entry)) return address;
  // Left loaded: the run ends, and a library unloaded again would leave what it allocated
  // as it loaded without an owner.
  missing_entry = true;
  why.clear();
  return nullptr;
}

bool WindowSystemAvailable() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

namespace {
// The signal only writes a byte; the loop reads it.
int g_signal_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_signals = 0;

extern "C" void OnEndSignal(int) {
  g_signals = g_signals + 1;
  if (g_signals > 1) std::_Exit(130);
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
}
}  // namespace

bool IsTitleBarDragStart(const char*, const void*) { return false; }

int WatchEndSignals() {
  if (::pipe(g_signal_pipe) != 0) return -1;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
  return g_signal_pipe[0];
}

}  // namespace vornak
