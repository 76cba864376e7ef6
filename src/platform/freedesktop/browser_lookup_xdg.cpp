// The default browser on a freedesktop system: the desktop id that the default-applications
// files (mimeapps.list) give for x-scheme-handler/http, else for text/html; where they name no
// installed browser, the desktop database's associations (mimeinfo.cache), then Debian's
// x-www-browser alternative; and the Exec key of the desktop entry with that id.
//
// The files are read with GLib's key-file parser, the one GIO reads them with. The search is
// this file's own, because GIO's (g_app_info_get_default_for_uri_scheme, g_desktop_app_info_new)
// answers differently: it takes [Added Associations] for defaults, tries a type's associations
// before text/html's defaults, passes over entries without Type=Application or whose program
// is not installed, and keeps what it has read for the life of the process. GLib is loaded at
// the first look-up (freedesktop/glib_calls.h); where it cannot be, the look-up fails with the
// loader's text.
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/browser_lookup.h"
#include "platform/default_web_browser.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/freedesktop/browser_lookup_xdg.h"
#include "platform/freedesktop/glib_calls.h"

namespace lumoset::platform {
namespace {

// The types a browser is the default for, in the order they are asked about.
constexpr const char* kTypes[] = {"x-scheme-handler/http", "text/html"};
constexpr std::string_view kAlternativeName = "x-www-browser";
constexpr int kMaxLinks = 16;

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

std::string joined(std::string dir, std::string_view name) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir != "/") dir += '/';
  return dir + std::string(name);
}

std::string_view lastElement(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool executableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// The first executable regular file of this name in the absolute folders of PATH. Not
// g_find_program_in_path, which also looks in relative folders and the working directory.
std::optional<std::string> onPath(std::string_view name) {
  for (const std::string& dir : splitList(envValue("PATH"), ':')) {
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = joined(dir, name);
    if (executableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

// A desktop-entry style file (mimeapps.list, mimeinfo.cache, a desktop entry) as GLib reads
// it; a text that is no key file has no groups, nor has any where GLib cannot be loaded (the
// look-ups tell that first, lookupUnready).
class KeyFile {
 public:
  explicit KeyFile(const std::string& text) : file_(nullptr, Free{nullptr}) {
    const Result<const GLibCalls*> glib = glibCalls();
    if (!glib) return;
    glib_ = *glib;
    file_ = std::unique_ptr<GKeyFile, Free>(glib_->g_key_file_new(), Free{glib_});
    if (!glib_->g_key_file_load_from_data(file_.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
      file_.reset(glib_->g_key_file_new());
    }
  }

  // The value of key in [group], its escapes (\s \n \t \r \\) decoded.
  std::optional<std::string> value(const char* group, const char* key) const {
    if (!file_) return std::nullopt;
    gchar* value = glib_->g_key_file_get_string(file_.get(), group, key, nullptr);
    if (value == nullptr) return std::nullopt;
    std::string text(value);
    glib_->g_free(value);
    return text;
  }

  // The ';'-separated list under key in [group], in order, blanks around each item dropped
  // and empty items left out.
  std::vector<std::string> list(const char* group, const char* key) const {
    if (!file_) return {};
    gchar** items = glib_->g_key_file_get_string_list(file_.get(), group, key, nullptr, nullptr);
    std::vector<std::string> ids;
    for (gchar** item = items; item != nullptr && *item != nullptr; ++item) {
      if (const std::string_view id = trim(*item); !id.empty()) ids.emplace_back(id);
    }
    glib_->g_strfreev(items);
    return ids;
  }

  bool isTrue(const char* group, const char* key) const {
    return file_ && glib_->g_key_file_get_boolean(file_.get(), group, key, nullptr);
  }

 private:
  struct Free {
    const GLibCalls* glib;
    void operator()(GKeyFile* file) const { glib->g_key_file_free(file); }
  };
  const GLibCalls* glib_ = nullptr;
  std::unique_ptr<GKeyFile, Free> file_;
};

// A base directory from the environment: relative values are not valid and count as unset.
// GLib's (g_get_user_config_dir and the others) take relative values, and are read once per
// process; these follow the environment of each look-up.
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

// A desktop id names one file directly inside an applications/ folder.
bool plausibleId(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

struct DesktopEntry {
  std::string path;
  KeyFile file;
};

// The first desktop entry with this id, or the error that kept it from being read: ENOENT
// when no applications/ folder holds it.
std::optional<DesktopEntry> findDesktopEntry(const std::string& id, int& err) {
  err = ENOENT;
  if (!plausibleId(id)) return std::nullopt;
  for (const std::string& dir : applicationDirs()) {
    std::string path = joined(dir, id);
    Result<std::string> content = readFile(path);
    if (content) {
      KeyFile file(*content);
      if (file.isTrue("Desktop Entry", "Hidden")) return std::nullopt;  // hidden means deleted
      return DesktopEntry{std::move(path), std::move(file)};
    }
    const int readErr = content.error().err;
    if (readErr != ENOENT && readErr != ENOTDIR) err = readErr;
  }
  return std::nullopt;
}

bool installed(const std::string& id) {
  int err = 0;
  return findDesktopEntry(id, err).has_value();
}

// An installed browser other than Lumoset's own link handler: a workspace's browser is never
// Lumoset, even while Lumoset opens the desktop's links.
bool browserInstalled(const std::string& id) { return id != kLinkHandlerId && installed(id); }

// The Exec value as a command line: "%%" made a single '%', and every other field code (%u,
// %U, %f, %F, %i, %c, %k ...) removed, since the browser is started with arguments of our
// own. (GIO expands field codes only while it starts an entry itself.)
std::string withoutFieldCodes(std::string_view exec) {
  std::string command;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] != '%') {
      command += exec[i];
    } else if (i + 1 < exec.size()) {
      if (exec[i + 1] == '%') command += '%';
      ++i;
    }
  }
  return command;
}

// The first id associated with x-scheme-handler/http, or failing that with text/html, that
// is installed and that no [Removed Associations] group of the default-applications files
// removes for that type.
std::optional<std::string> associatedBrowser(const std::vector<KeyFile>& defaults) {
  const std::vector<std::string> dirs = applicationDirs();
  for (const char* type : kTypes) {
    std::vector<std::string> removed;
    for (const KeyFile& file : defaults) {
      for (std::string& id : file.list("Removed Associations", type)) removed.push_back(std::move(id));
    }
    for (const std::string& id : xdg::associatedIds(dirs, type)) {
      if (std::find(removed.begin(), removed.end(), id) == removed.end() && browserInstalled(id)) return id;
    }
  }
  return std::nullopt;
}

// Where no default-applications file names an installed browser: the desktop database's
// associations, then the x-www-browser alternative.
std::optional<std::string> otherDefault(const std::vector<KeyFile>& defaults) {
  if (auto id = associatedBrowser(defaults)) return id;
  return xdg::alternativeBrowserOnPath();
}

// A failed look-up of subject, with the system error number err.
Failed<ErrorOf<LookupStep>> lookupFailure(LookupStep step, std::string subject, int err) {
  Error error;
  error.err = err;
  error.text = subject + ": " + errorText(err);
  error.path = std::move(subject);
  return fail(step, std::move(error));
}

// GLib's key files, loaded for a look-up: the failure names what could not be loaded.
std::optional<Failed<ErrorOf<LookupStep>>> lookupUnready() {
  const Result<const GLibCalls*> glib = glibCalls();
  if (glib) return std::nullopt;
  return fail(LookupStep::Open, glib.error());
}

class XdgLookup final : public BrowserLookup {
 public:
  LookupResult defaultId() override {
    if (auto unready = lookupUnready()) return std::move(*unready);
    const std::vector<std::string> files = mimeappsFiles();
    std::vector<KeyFile> defaults;
    for (const std::string& file : files) {
      if (Result<std::string> content = readFile(file)) defaults.emplace_back(*content);
    }

    if (defaults.empty()) {
      if (std::optional<std::string> other = otherDefault(defaults)) return std::move(*other);
      std::string searched;
      for (std::size_t i = 0; i < files.size(); ++i) searched += (i ? ":" : "") + files[i];
      return lookupFailure(LookupStep::Open, std::move(searched), ENOENT);
    }

    // The first installed entry listed for the scheme wins; the whole search is repeated for
    // text/html. An id listed but installed nowhere is answered only when nothing else is,
    // so that the next step names it.
    std::optional<std::string> firstListed;
    for (const char* type : kTypes) {
      for (const KeyFile& file : defaults) {
        for (std::string& id : file.list("Default Applications", type)) {
          if (browserInstalled(id)) return std::move(id);
          if (!firstListed && id != kLinkHandlerId) firstListed = std::move(id);
        }
      }
    }
    if (std::optional<std::string> other = otherDefault(defaults)) return std::move(*other);
    if (firstListed) return std::move(*firstListed);
    return lookupFailure(LookupStep::Read, std::string(kTypes[0]) + ", " + kTypes[1], ENOENT);
  }

  LookupResult command(const std::string& id) override {
    // A default found as the x-www-browser alternative is the program's path, not a desktop
    // id: its command is the path, quoted so that it stays one token.
    if (!id.empty() && id.front() == '/') return "\"" + id + "\"";
    if (auto unready = lookupUnready()) return std::move(*unready);
    int err = 0;
    const std::optional<DesktopEntry> entry = findDesktopEntry(id, err);
    if (!entry) return lookupFailure(LookupStep::Open, id, err);
    const std::optional<std::string> exec = entry->file.value("Desktop Entry", "Exec");
    if (!exec) return lookupFailure(LookupStep::Read, entry->path + " Exec", ENOENT);
    return withoutFieldCodes(*exec);
  }

  // A bare program name is looked up in the absolute folders of PATH; the first executable
  // regular file wins. A name with a slash, or one found nowhere, stays as it is.
  std::string programPath(const std::string& firstToken) override {
    if (firstToken.find('/') != std::string::npos) return firstToken;
    return onPath(firstToken).value_or(firstToken);
  }
};

}  // namespace

std::unique_ptr<BrowserLookup> makeBrowserLookup() { return std::make_unique<XdgLookup>(); }

namespace xdg {

std::vector<std::string> associatedIds(const std::vector<std::string>& applicationDirs, std::string_view type) {
  const std::string key(type);
  std::vector<std::string> ids;
  for (const std::string& dir : applicationDirs) {
    const Result<std::string> cache = readFile(joined(dir, "mimeinfo.cache"));
    if (!cache) continue;
    for (std::string& id : KeyFile(*cache).list("MIME Cache", key.c_str())) {
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
    }
  }
  return ids;
}

std::optional<std::string> alternativeBrowser(const std::string& link) {
  const std::string name(lastElement(link));
  std::string path = link;
  for (int hop = 0; hop < kMaxLinks && lastElement(path) == name; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISLNK(st.st_mode)) break;  // a program of that very name
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    if (target.front() != '/') {
      const std::size_t slash = path.rfind('/');
      target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
    path = std::move(target);
  }
  if (lastElement(path) == name) {
    // Still the alternative's name: either a program by that name, or a chain too long.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return std::nullopt;
  }
  if (path.find('"') != std::string::npos || !executableFile(path)) return std::nullopt;
  return path;
}

bool desktopEntryInstalled(const std::string& id) { return installed(id); }

std::optional<std::string> alternativeBrowserOnPath() {
  if (std::optional<std::string> link = onPath(kAlternativeName)) return alternativeBrowser(*link);
  return std::nullopt;
}

}  // namespace xdg
}  // namespace lumoset::platform
