#pragma once
// What the program asks of its process: its standard streams and its modules.
#include <cstddef>
#include <string>

namespace vornak {

// Makes standard stream `fd` (0, 1 or 2) open on the null device when it was closed, so
// that no file the program opens later takes its number; true when it was closed.
bool ReserveStandardStreamIfClosed(int fd);

// Whether descriptor `fd` is a terminal (a console on Windows).
bool DescriptorIsTerminal(int fd);

// write(2) on descriptor `fd`, retried when interrupted: the bytes written, or -1 with
// errno set.
long WriteDescriptor(int fd, const char* data, size_t size);

// The file name ending of a loadable module: ".so" (POSIX) or ".dll" (Windows).
extern const char* const kModuleSuffix;

// Loads the module at `path` (its own copies of what it links stay its own) and gives
// the address of `entry`; nullptr with `why` set (the system's reason, or that the entry
// is missing, `why` then empty and `missing_entry` true).
void* LoadModuleEntry(const std::string& path, const char* entry, std::string& why, bool& missing_entry);

// Whether a window system can be reached: DISPLAY or WAYLAND_DISPLAY on Linux; always on
// Windows, whose desktop is the session's own.
bool WindowSystemAvailable();

// A descriptor that becomes readable once the program is asked to end by a signal (SIGINT,
// SIGTERM, SIGHUP), for the window program's event loop to watch; a second such signal ends
// the program at once (130). -1 where there are no such signals (Windows: a window program
// has no console to interrupt it).
int WatchEndSignals();

// Whether the window system's message `message` of kind `event_type` (as Qt names them)
// starts dragging a window by its title bar: Windows' WM_NCLBUTTONDOWN on the caption;
// never elsewhere, where the window manager moves windows itself.
bool IsTitleBarDragStart(const char* event_type, const void* message);

}  // namespace vornak
