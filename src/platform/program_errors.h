#pragma once
// The failures of starting a program and of running one to its end (platform/launch.h,
// platform/run_program.h), the same on every system: each names the program as its path.
#include <chrono>
#include <string>

#include "base/result.h"

namespace lumoset::platform::programs {

// A step of starting or running program that failed: op, the error number and the whole text.
Error failure(std::string op, const std::string& program, int err, std::string text);

// The program path names nothing that can be started: op "exec" and the text
// `exec: "<program>": <reason>`.
Error notExecutable(const std::string& program, int err, const std::string& reason);

// The program ran past its time and was killed: op "wait", ETIMEDOUT and the text
// "<program>: did not end within <n> ms".
Error notEndedWithin(const std::string& program, std::chrono::milliseconds limit);

}  // namespace lumoset::platform::programs
