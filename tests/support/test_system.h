#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What a test asks of the system, one file per system (test_system_posix.cpp,
// test_system_windows.cpp), so that the tests themselves are the same on both.
namespace vornak::test {

void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);

// Makes a named pipe (FIFO) at `path`; false where the system has none (Windows).
bool MakeFifo(const std::string& path);

// Sets or clears the immutable mark (chattr +i) on a folder; false where it cannot (not
// root, a file system without it, Windows).
bool SetImmutable(const std::string& path, bool on);

// Whether the tests run as root (never on Windows).
bool RunningAsRoot();

// The bytes an unprivileged writer may still use on the file system of `path`; 0 when
// it cannot be told.
uint64_t FreeBytes(const std::string& path);

// Takes the write permission away from a file (mode 0444; the read-only attribute on Windows).
void MakeReadOnly(const std::string& path);

// Makes a file its owner cannot open (mode 0); false where the system cannot: for root,
// and on Windows, whose files carry only the read-only attribute.
bool MakeUnreadable(const std::string& path);

// The system's own words for a failure, as the program's messages carry them.
enum class Reason { kDenied, kNoSuchFile, kNoSuchFolder, kIsAFolder };
std::string ReasonText(Reason reason);

// Creates `path` and the folders above it, also past 260 characters on Windows.
void MakeFolders(const std::string& path);

// Opens `path` for reading as a program that plays it does (the simulator holds its sound
// files so): on Windows sharing reading alone, so that no one may replace or delete it
// meanwhile. Returns a handle for CloseHeld, or -1.
intptr_t HoldOpen(const std::string& path);
void CloseHeld(intptr_t held);

// Whether a file held open so keeps others from replacing it (Windows), or not (POSIX).
bool HeldFilesCannotBeReplaced();

// Runs `argv` (argv[0] the program's path) with its output discarded, and returns its exit
// status (-1 when it could not be started).
int RunQuietly(const std::vector<std::string>& argv);

// Makes `link` a symbolic link to `target` (relative to the link's folder unless absolute),
// a folder link when `folder`; throws with the system's reason when it cannot.
void MakeLink(const std::string& target, const std::string& link, bool folder = false);

}  // namespace vornak::test
