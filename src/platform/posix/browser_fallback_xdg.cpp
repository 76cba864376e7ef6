// The desktop database's associations (mimeinfo.cache) and Debian's x-www-browser alternative.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/posix/browser_fallback_xdg.h"

namespace lumoset::platform::xdg {
namespace {

constexpr std::string_view kTypes[] = {"x-scheme-handler/http", "text/html"};
constexpr int kMaxLinks = 16;

std::optional<std::string> readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return content.str();
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The ';'-separated list under key in [group] of a desktop-entry style file, in order, blanks
// around each item dropped; the first occurrence of the key in the group counts.
std::vector<std::string> listValue(std::string_view text, std::string_view group, std::string_view key) {
  bool inGroup = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inGroup = line.size() >= 2 && line.back() == ']' && line.substr(1, line.size() - 2) == group;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (!inGroup || eq == std::string_view::npos || trim(line.substr(0, eq)) != key) continue;
    std::vector<std::string> items;
    std::string_view rest = line.substr(eq + 1);
    while (!rest.empty()) {
      const std::size_t semicolon = rest.find(';');
      const std::string_view item = trim(rest.substr(0, semicolon));
      if (!item.empty()) items.emplace_back(item);
      rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
    }
    return items;
  }
  return {};
}

std::string joined(const std::string& dir, std::string_view name) {
  return dir.empty() || dir.back() == '/' ? dir + std::string(name) : dir + "/" + std::string(name);
}

std::string_view lastElement(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool executableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

std::vector<std::string> associatedIds(const std::vector<std::string>& applicationDirs,
                                       std::string_view type) {
  std::vector<std::string> ids;
  for (const std::string& dir : applicationDirs) {
    const std::optional<std::string> cache = readText(joined(dir, "mimeinfo.cache"));
    if (!cache) continue;
    for (std::string& id : listValue(*cache, "MIME Cache", type)) {
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
    }
  }
  return ids;
}

std::optional<std::string> associatedBrowser(
    const std::vector<std::string>& applicationDirs, const std::vector<std::string>& mimeappsContents,
    const std::function<bool(const std::string& id)>& installed) {
  for (std::string_view type : kTypes) {
    std::vector<std::string> removed;
    for (const std::string& content : mimeappsContents) {
      for (std::string& id : listValue(content, "Removed Associations", type)) removed.push_back(std::move(id));
    }
    for (const std::string& id : associatedIds(applicationDirs, type)) {
      if (std::find(removed.begin(), removed.end(), id) != removed.end()) continue;
      if (installed(id)) return id;
    }
  }
  return std::nullopt;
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

std::optional<std::string> alternativeBrowserOnPath() {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;
    const std::string candidate = joined(dir, kAlternativeName);
    if (executableFile(candidate)) return alternativeBrowser(candidate);
  }
  return std::nullopt;
}

bool isProgramPath(std::string_view id) { return !id.empty() && id.front() == '/'; }

std::string programCommand(std::string_view path) { return "\"" + std::string(path) + "\""; }

}  // namespace lumoset::platform::xdg
