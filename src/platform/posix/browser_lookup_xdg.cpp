// The default browser on a freedesktop system: the desktop id that the default-applications
// files (mimeapps.list) give for x-scheme-handler/http, else for text/html, and the Exec key
// of the desktop entry with that id.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/browser_fallback_xdg.h"
#include "platform/browser_lookup.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace lumoset::platform {
namespace {

constexpr std::string_view kSchemeType = "x-scheme-handler/http";
constexpr std::string_view kFallbackType = "text/html";

std::string envValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::vector<std::string> splitList(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A base directory from the environment: relative values are not valid and count as unset.
std::optional<std::string> homeDir(const char* variable, std::string_view underHome) {
  std::string value = envValue(variable);
  if (!value.empty() && value.front() == '/') return value;
  const std::string home = envValue("HOME");
  if (home.empty() || home.front() != '/') return std::nullopt;
  return home + "/" + std::string(underHome);
}

std::vector<std::string> dirList(const char* variable, std::string_view fallback) {
  std::vector<std::string> dirs;
  for (std::string& dir : splitList(envValue(variable), ':')) {
    if (!dir.empty() && dir.front() == '/') dirs.push_back(std::move(dir));
  }
  if (dirs.empty()) {
    for (std::string& dir : splitList(fallback, ':')) dirs.push_back(std::move(dir));
  }
  return dirs;
}

std::string joined(std::string dir, std::string_view name) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir != "/") dir += '/';
  return dir + std::string(name);
}

// The applications/ folders in which desktop entries live, most important first.
std::vector<std::string> applicationDirs() {
  std::vector<std::string> dirs;
  if (auto dataHome = homeDir("XDG_DATA_HOME", ".local/share")) {
    dirs.push_back(joined(*dataHome, "applications"));
  }
  for (const std::string& dir : dirList("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/")) {
    dirs.push_back(joined(dir, "applications"));
  }
  return dirs;
}

// Every mimeapps.list in the order in which it is consulted: the user's configuration, the
// system's configuration, then the user's and the system's data, each with the files of the
// current desktops before the common one.
std::vector<std::string> mimeappsFiles() {
  std::vector<std::string> dirs;
  if (auto configHome = homeDir("XDG_CONFIG_HOME", ".config")) dirs.push_back(*configHome);
  for (std::string& dir : dirList("XDG_CONFIG_DIRS", "/etc/xdg")) dirs.push_back(std::move(dir));
  for (std::string& dir : applicationDirs()) dirs.push_back(std::move(dir));

  std::vector<std::string> desktops;
  for (std::string& desktop : splitList(envValue("XDG_CURRENT_DESKTOP"), ':')) {
    if (desktop.empty() || desktop.find('/') != std::string::npos) continue;
    for (char& c : desktop) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    desktops.push_back(std::move(desktop));
  }

  std::vector<std::string> files;
  for (const std::string& dir : dirs) {
    for (const std::string& desktop : desktops) files.push_back(joined(dir, desktop + "-mimeapps.list"));
    files.push_back(joined(dir, "mimeapps.list"));
  }
  return files;
}

// The value of key in [group] of a desktop-entry style file, if present. Blanks around the
// key and the '=' are ignored; comment lines start with '#'.
std::optional<std::string> iniValue(std::string_view text, std::string_view group,
                                    std::string_view key) {
  bool inGroup = false;
  std::optional<std::string> found;
  for (const std::string& rawLine : splitList(text, '\n')) {
    const std::string_view line = trim(rawLine);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inGroup = line.size() >= 2 && line.back() == ']' && line.substr(1, line.size() - 2) == group;
      continue;
    }
    if (!inGroup) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || trim(line.substr(0, eq)) != key) continue;
    if (!found) found = std::string(trim(line.substr(eq + 1)));
  }
  return found;
}

// A desktop id names one file directly inside an applications/ folder.
bool plausibleId(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

struct DesktopFile {
  std::string path;
  std::string content;
};

// The first desktop entry with this id, or the error that kept it from being read: ENOENT
// when no applications/ folder holds it.
std::optional<DesktopFile> findDesktopFile(const std::string& id, int& err) {
  err = ENOENT;
  if (!plausibleId(id)) return std::nullopt;
  for (const std::string& dir : applicationDirs()) {
    const std::string path = joined(dir, id);
    Result<std::string> content = readFile(path);
    if (content) {
      const auto hidden = iniValue(*content, "Desktop Entry", "Hidden");
      if (hidden && *hidden == "true") return std::nullopt;  // hidden means deleted
      return DesktopFile{path, std::move(content).value()};
    }
    const int readErr = content.error().err;
    if (readErr != ENOENT && readErr != ENOTDIR) err = readErr;
  }
  return std::nullopt;
}

// The Exec value as a command line: the string escapes \s \n \t \r \\ decoded, "%%" made a
// single '%', and every other field code (%u, %U, %f, %F, %i, %c, %k ...) removed, since the
// browser is started with arguments of our own.
std::string execCommand(std::string_view exec) {
  std::string unescaped;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size()) {
      const char next = exec[i + 1];
      const char decoded = next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t'
                         : next == 'r' ? '\r' : next == '\\' ? '\\' : '\0';
      if (decoded != '\0') {
        unescaped += decoded;
        ++i;
        continue;
      }
    }
    unescaped += exec[i];
  }
  std::string command;
  for (std::size_t i = 0; i < unescaped.size(); ++i) {
    if (unescaped[i] != '%') {
      command += unescaped[i];
    } else if (i + 1 < unescaped.size()) {
      if (unescaped[i + 1] == '%') command += '%';
      ++i;
    }
  }
  return command;
}

// A failed look-up of subject, with the system error number err.
Failed<ErrorOf<LookupStep>> lookupFailure(LookupStep step, std::string subject, int err) {
  Error error;
  error.err = err;
  error.text = subject + ": " + errorText(err);
  error.path = std::move(subject);
  return fail(step, std::move(error));
}

class XdgLookup final : public BrowserLookup {
 public:
  LookupResult defaultId() override {
    const std::vector<std::string> files = mimeappsFiles();
    std::vector<std::string> contents;
    for (const std::string& file : files) {
      if (Result<std::string> content = readFile(file)) contents.push_back(std::move(content).value());
    }

    if (contents.empty()) {
      // Where no default-applications file names an installed browser: the desktop database's
      // associations, then the x-www-browser alternative (browser_fallback_xdg.cpp).
      if (std::optional<std::string> other = otherDefault(contents)) return std::move(*other);
      std::string searched;
      for (std::size_t i = 0; i < files.size(); ++i) searched += (i ? ":" : "") + files[i];
      return lookupFailure(LookupStep::Open, std::move(searched), ENOENT);
    }

    // The first installed entry listed for the scheme wins; the whole search is repeated for
    // text/html. An id listed but installed nowhere is answered only when nothing else is,
    // so that the next step names it.
    std::optional<std::string> firstListed;
    for (std::string_view type : {kSchemeType, kFallbackType}) {
      for (const std::string& content : contents) {
        const auto list = iniValue(content, "Default Applications", type);
        if (!list) continue;
        for (const std::string& rawId : splitList(*list, ';')) {
          const std::string id(trim(rawId));
          if (id.empty()) continue;
          int err = 0;
          if (findDesktopFile(id, err)) return id;
          if (!firstListed) firstListed = id;
        }
      }
    }
    if (std::optional<std::string> other = otherDefault(contents)) return std::move(*other);  // as above
    if (firstListed) return *firstListed;
    return lookupFailure(LookupStep::Read, std::string(kSchemeType) + ", " + std::string(kFallbackType),
                         ENOENT);
  }

  LookupResult command(const std::string& id) override {
    // A default found as the x-www-browser alternative is the program's path, not a desktop id.
    if (xdg::isProgramPath(id)) return xdg::programCommand(id);
    int err = 0;
    const std::optional<DesktopFile> entry = findDesktopFile(id, err);
    if (!entry) return lookupFailure(LookupStep::Open, id, err);
    const auto exec = iniValue(entry->content, "Desktop Entry", "Exec");
    if (!exec) return lookupFailure(LookupStep::Read, entry->path + " Exec", ENOENT);
    return execCommand(*exec);
  }

  // A bare program name is looked up in the absolute folders of PATH; the first executable
  // regular file wins. A name with a slash, or one found nowhere, stays as it is.
  std::string programPath(const std::string& firstToken) override {
    if (firstToken.find('/') != std::string::npos) return firstToken;
    for (const std::string& dir : splitList(envValue("PATH"), ':')) {
      if (dir.empty() || dir.front() != '/') continue;
      const std::string candidate = joined(dir, firstToken);
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0) {
        return candidate;
      }
    }
    return firstToken;
  }

 private:
  std::optional<std::string> otherDefault(const std::vector<std::string>& mimeappsContents) const {
    const auto installed = [](const std::string& id) {
      int err = 0;
      return findDesktopFile(id, err).has_value();
    };
    if (auto id = xdg::associatedBrowser(applicationDirs(), mimeappsContents, installed)) return id;
    return xdg::alternativeBrowserOnPath();
  }
};

}  // namespace

std::unique_ptr<BrowserLookup> makeBrowserLookup() { return std::make_unique<XdgLookup>(); }

}  // namespace lumoset::platform
