#pragma once
// Running a helper program of the desktop to its end and reading what it printed: no shell,
// standard input on the null device, its output and error output collected.
#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"

namespace lumoset::platform {

struct ProgramRun {
  int status = 0;  // its exit status; 128 + the signal's number when a signal ended it
  std::string out;
  std::string err;
};

// Runs program (a name looked up in PATH, or a path) with the arguments after it and waits for
// it to end, at most `limit`: past that it is killed and the run fails with op "wait" and the
// text "<program>: did not end within <n> ms". A program that cannot be started fails with op
// "exec", the program as path, and the text "exec: \"<program>\": <reason>". Each output is
// kept up to 1 MiB; more is read and dropped.
Result<ProgramRun> runProgram(const std::string& program, const std::vector<std::string>& arguments,
                              std::chrono::milliseconds limit);

}  // namespace lumoset::platform
