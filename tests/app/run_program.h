#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace vornak::test {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not exit
  int signal = 0;   // the signal that ended it (sh reports it as 128 + the signal)
  std::string out, err;
};

// Runs the real program with `args` as the shell reads them and no input; `prefix` runs
// first in the same shell ("ulimit -v N; ", "XDG_CONFIG_HOME='DIR' "); `program`: a copy
// of it elsewhere. `stdout_to`, when given, is where standard output goes instead of
// `out`, as the shell reads it (">/dev/full", ">&-" for a closed output).
inline ProgramRun RunProgram(const std::string& args, const std::string& prefix = "",
                             const std::string& program = VORNAK_EXE, const std::string& stdout_to = "") {
  TempDir io;
  const std::string out = io.Path() + "/out", err = io.Path() + "/err";
  const std::string command = prefix + "'" + program + "' " + args + " " +
                              (stdout_to.empty() ? ">'" + out + "'" : stdout_to) + " 2>'" + err + "' </dev/null";
  const int raw = std::system(command.c_str());
  ProgramRun run;
  if (WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  if (run.status > 128) run.signal = run.status - 128;
  run.out = stdout_to.empty() ? ReadAll(out) : "";
  run.err = ReadAll(err);
  return run;
}

// A prefix for RunProgram that holds a lock (flock) on each of `paths` for 10 s, as a
// run still writing them would, and goes on once every one is held (or after 20 s).
inline std::string HoldingLocks(const std::vector<std::string>& paths) {
  std::string prefix;
  for (const auto& path : paths) prefix += "flock '" + path + "' sleep 10 & ";
  for (const auto& path : paths)
    prefix += "n=0; while flock -n '" + path + "' true && [ $n -lt 400 ]; do n=$((n+1)); sleep 0.05; done; ";
  return prefix;
}

}  // namespace vornak::test

#include <iostream>
#include <sstream>
#include <vector>

#include "app/cli.h"

namespace vornak::test {

// The command line's library called in this process, as main calls it, with standard
// output and error caught. A subcommand's run, not the window program's; the media
// commands' runs are linked into the tests, as into the program's module.
inline ProgramRun RunInProcess(std::vector<std::string> args) {
  args.insert(args.begin(), "vornak");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  std::streambuf* const old_out = std::cout.rdbuf(out.rdbuf());
  std::streambuf* const old_err = std::cerr.rdbuf(err.rdbuf());
  const CommandLine command = RunCommandLine(static_cast<int>(args.size()), argv.data());
  std::cout.rdbuf(old_out);
  std::cerr.rdbuf(old_err);
  ProgramRun run;
  run.status = command.run_desktop ? -1 : command.status;
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace vornak::test
