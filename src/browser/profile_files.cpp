/*
 * Decides by name alone, without touching the disk, whether a path of a profile stays out of a
 * copy. The path is cut into elements, which are held against the family's patterns at fixed
 * depths: some at the top only, some at the first two levels, and cache names right below a
 * Service Worker directory.
 */
#include "browser/profile_files.h"

#include <string_view>
#include <vector>

#include "browser/browser_family.h"

namespace lumoset {
namespace {

// A pattern of one path element: the text, where a '*' stands for any run of characters.
bool matches(std::string_view pattern, std::string_view name) {
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == name;
  const std::string_view head = pattern.substr(0, star);
  const std::string_view tail = pattern.substr(star + 1);
  // The size test keeps head and tail from claiming the same characters: "ab*bc" must not match
  // "abc", where both ends fit but overlap.
  return name.size() >= head.size() + tail.size() && name.starts_with(head) && name.ends_with(tail);
}

std::vector<std::string_view> elements(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

bool anyMatches(const auto& patterns, std::string_view name) {
  for (std::string_view pattern : patterns) {
    if (matches(pattern, name)) return true;
  }
  return false;
}

}  // namespace

bool leftOutOfProfileCopy(std::string_view browserType, std::string_view relativePath) {
  const std::vector<std::string_view> parts = elements(relativePath);
  if (parts.empty()) return false;
  if (parts[0] == kBrowserErrorLog) return true;
  const LeftOutEntries& leftOut = familyOf(browserType).leftOut;
  if (anyMatches(leftOut.top, parts[0])) return true;
  // Parents are tested too, so a path deep inside a left out directory is itself left out.
  for (std::size_t depth = 0; depth < parts.size() && depth < 2; ++depth) {
    if (anyMatches(leftOut.either, parts[depth])) return true;
  }
  // <profile>/Service Worker/CacheStorage, and the same beside the profiles.
  for (std::size_t depth = 0; depth + 1 < parts.size() && depth < 2; ++depth) {
    if (parts[depth] == "Service Worker" && anyMatches(leftOut.serviceWorkerCaches, parts[depth + 1])) return true;
  }
  return false;
}

}  // namespace lumoset
