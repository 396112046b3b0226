// Runs a program with an argument vector (never through a shell) and collects
// its exit status and both outputs. Used by the child-process plug-in for the
// sidecar.
//
// Thread safety: each call is independent; call from worker threads only (it
// blocks until the child ends).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zelvora::shell {

struct ChildResult {
  int code = -1;    // exit code, or -1 when ended by a signal
  int signal = 0;   // the signal that ended it, or 0
  std::string out;
  std::string err;
};

// Called for each chunk of output as it arrives (stream 1 = stdout, 2 = stderr).
using OutputSink = std::function<void(int stream, std::string_view chunk)>;

// Gives an error text when the program cannot be started. With `onStarted`,
// the child's pid is reported as soon as it runs.
std::expected<ChildResult, std::string> runChild(const std::filesystem::path& program,
                                                 const std::vector<std::string>& args,
                                                 const OutputSink& sink = {},
                                                 const std::function<void(int pid)>& onStarted = {});

}  // namespace zelvora::shell
