// The default web browser on freedesktop.org desktops, through xdg-utils: xdg-settings knows
// each desktop's own place for it (GNOME's, KDE's, or the mimeapps.list of others); xdg-mime
// writes the handlers of the two schemes where xdg-settings does not know the desktop.
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "platform/default_web_browser.h"
#include "platform/errors.h"
#include "platform/freedesktop/browser_lookup_xdg.h"
#include "platform/run_program.h"

namespace lumoset::platform {
namespace {

// Desktop tools that ask a settings daemon may take a moment; one that hangs does not hang us.
constexpr std::chrono::seconds kLimit{15};

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

// The run's error output, or its status where it printed none.
std::string why(const std::string& program, const ProgramRun& run) {
  const std::string err = trimmed(run.err);
  return err.empty() ? program + " exited with status " + std::to_string(run.status) : err;
}

Error failed(std::string op, std::string text) {
  Error error;
  error.op = std::move(op);
  error.text = std::move(text);
  return error;
}

Result<std::string> handlerOf(const char* type) {
  Result<ProgramRun> run = runProgram("xdg-mime", {"query", "default", type}, kLimit);
  if (!run) return fail(std::move(run).error());
  if (run->status != 0) return fail(failed("xdg-mime", why("xdg-mime", *run)));
  return trimmed(run->out);
}

}  // namespace

bool findsDesktopEntry(const std::string& id) { return xdg::desktopEntryInstalled(id); }

Result<void> registerLinkHandler(const std::string& id, const std::vector<std::string>&) {
  Error error{ENOTSUP, "register", id, "the link handler is a desktop entry file here: " + id};
  return fail(std::move(error));
}

Result<bool> isDefaultWebBrowser(const std::string& id) {
  Result<ProgramRun> asked = runProgram("xdg-settings", {"get", "default-web-browser"}, kLimit);
  if (asked && asked->status == 0) return trimmed(asked->out) == id;
  // xdg-settings does not know this desktop, or is missing: the schemes' handlers tell.
  const Result<std::string> http = handlerOf("x-scheme-handler/http");
  if (!http) return fail(asked ? failed("xdg-settings", why("xdg-settings", *asked)) : http.error());
  const Result<std::string> https = handlerOf("x-scheme-handler/https");
  if (!https) return fail(https.error());
  return *http == id && *https == id;
}

Result<void> makeDefaultWebBrowser(const std::string& id) {
  Result<ProgramRun> set = runProgram("xdg-settings", {"set", "default-web-browser", id}, kLimit);
  if (set && set->status == 0) return {};
  const std::string first = set ? why("xdg-settings", *set) : set.error().text;
  Result<ProgramRun> mime =
      runProgram("xdg-mime", {"default", id, "x-scheme-handler/http", "x-scheme-handler/https", "text/html"}, kLimit);
  if (mime && mime->status == 0) return {};
  const std::string second = mime ? why("xdg-mime", *mime) : mime.error().text;
  return fail(failed("xdg-settings", first + "; " + second));
}

}  // namespace lumoset::platform
