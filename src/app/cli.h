#pragma once
#include <string>
#include <vector>

namespace vornak {

// Exit status for a command line the program does not understand.
inline constexpr int kUsageError = 2;

// Takes "--sim-folder DIR" out of `args` into `folder`; false (with a message on
// stderr) when DIR is missing or is not a folder.
bool TakeSimFolder(std::vector<std::string>& args, std::string& folder);

// The simulator folder: --sim-folder's DIR, otherwise the executable's folder.
std::string ResolveProgramFolder(const std::string& sim_folder);

int RunList(std::vector<std::string> args);
int RunInstall(std::vector<std::string> args);

}  // namespace vornak
