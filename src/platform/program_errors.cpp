// The failures of starting and running a program, the same on every system
// (platform/program_errors.h).
#include "platform/program_errors.h"

#include <cerrno>
#include <utility>

namespace lumoset::platform::programs {

Error failure(std::string op, const std::string& program, int err, std::string text) {
  Error error;
  error.err = err;
  error.op = std::move(op);
  error.path = program;
  error.text = std::move(text);
  return error;
}

Error notExecutable(const std::string& program, int err, const std::string& reason) {
  return failure("exec", program, err, "exec: \"" + program + "\": " + reason);
}

Error notEndedWithin(const std::string& program, std::chrono::milliseconds limit) {
  return failure("wait", program, ETIMEDOUT, program + ": did not end within " + std::to_string(limit.count()) + " ms");
}

}  // namespace lumoset::platform::programs
