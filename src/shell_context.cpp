#include "shell_context.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "util.h"

namespace lumoset {

namespace {

// A service that calls the shell before the start-up hook has handed it the context (or with
// any other value) is a programming error: say which call it was and stop.
Shell& requireShell(Context ctx, const char* function) {
  if (ctx == nullptr) {
    std::fprintf(stderr,
                 "cannot call '%s': the context given is not the one the shell handed to the "
                 "start-up hook; pass the context received in startup\n",
                 function);
    std::fflush(stderr);
    std::exit(1);
  }
  return *ctx;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return cleanPath(path);
  std::string cwd(256, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return cleanPath(path);
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  return joinPath({cwd, path});
}

}  // namespace

void LogInfo(Context ctx, std::string_view message) {
  requireShell(ctx, "LogInfo").log(LogLevel::Info, message);
}

void LogError(Context ctx, std::string_view message) {
  requireShell(ctx, "LogError").log(LogLevel::Error, message);
}

DialogResult OpenFileDialog(Context ctx, OpenDialogRequest request) {
  Shell& shell = requireShell(ctx, "OpenFileDialog");
  if (!request.defaultDirectory.empty()) {
    if (!isDirectory(request.defaultDirectory)) {
      return {false, {}, "default directory '" + request.defaultDirectory + "' does not exist"};
    }
    request.defaultDirectory = absolute(request.defaultDirectory);
  }
  return shell.openFileDialog(request);
}

}  // namespace lumoset
