#include "service/shell_context.h"

#include <cstdio>
#include <string>
#include <utility>

#include "platform/directories.h"
#include "platform/paths.h"
#include "platform/process.h"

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
    platform::exitProcess(1);
  }
  return *ctx;
}

// The path made absolute against the working directory, cleaned; only cleaned when the
// working directory cannot be found.
std::string absolute(const std::string& path) {
  if (platform::isAbsolute(path)) return platform::cleanPath(path);
  const Result<std::string> cwd = platform::workDir();
  if (!cwd) return platform::cleanPath(path);
  return platform::joinPath({*cwd, path});
}

}  // namespace

void LogInfo(Context ctx, std::string_view message) { requireShell(ctx, "LogInfo").log(LogLevel::Info, message); }

void LogError(Context ctx, std::string_view message) { requireShell(ctx, "LogError").log(LogLevel::Error, message); }

void Emit(Context ctx, std::string_view event, std::string_view data) { requireShell(ctx, "Emit").emit(event, data); }

void Repeat(Context ctx, std::chrono::milliseconds interval, std::function<void()> job) {
  requireShell(ctx, "Repeat").repeat(interval, std::move(job));
}

void CloseWindow(Context ctx) { requireShell(ctx, "CloseWindow").closeWindow(); }

DialogResult OpenFileDialog(Context ctx, OpenDialogRequest request) {
  Shell& shell = requireShell(ctx, "OpenFileDialog");
  if (!request.defaultDirectory.empty()) {
    if (!platform::isDirectory(request.defaultDirectory)) {
      return {false, {}, "default directory '" + request.defaultDirectory + "' does not exist"};
    }
    request.defaultDirectory = absolute(request.defaultDirectory);
  }
  return shell.openFileDialog(request);
}

}  // namespace lumoset
