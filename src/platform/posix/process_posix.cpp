// The running process on POSIX systems: its working directory and its end. The program file it
// runs is each system's own to tell (linux/program_path_linux.cpp).
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/errors.h"
#include "platform/process.h"

namespace lumoset::platform {

Result<std::string> workDir() {
  std::string cwd(256, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) {
      const int err = errno;
      Error error;
      error.err = err;
      error.op = "getwd";
      error.text = "getwd: " + errorText(err);
      return fail(std::move(error));
    }
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  return cwd;
}

void exitProcess(int status) { std::exit(status); }

}  // namespace lumoset::platform
