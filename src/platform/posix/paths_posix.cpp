// Path syntax on POSIX systems: one separator, '/'.
#include "platform/paths.h"

namespace lumoset::platform {

namespace {
constexpr char kSeparator = '/';
}  // namespace

bool isSeparator(char c) { return c == kSeparator; }

bool isPortableElement(std::string_view) { return true; }

bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == kSeparator; }

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == kSeparator;
  const std::size_t n = path.size();
  std::string out;
  out.reserve(n);
  std::size_t r = 0;
  std::size_t dotdot = 0;  // out[:dotdot] is what ".." can no longer remove
  if (rooted) {
    out.push_back(kSeparator);
    r = 1;
    dotdot = 1;
  }
  while (r < n) {
    if (path[r] == kSeparator) {
      ++r;  // empty element
    } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == kSeparator)) {
      ++r;  // "." element
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == kSeparator)) {
      r += 2;  // ".." element
      if (out.size() > dotdot) {
        std::size_t w = out.size() - 1;
        while (w > dotdot && out[w] != kSeparator) --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back(kSeparator);
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back(kSeparator);
      while (r < n && path[r] != kSeparator) out.push_back(path[r++]);
    }
  }
  if (out.empty()) return ".";
  return out;
}

std::string joinPath(std::initializer_list<std::string_view> elements) {
  std::string joined;
  bool any = false;
  for (std::string_view element : elements) {
    if (element.empty()) continue;
    if (any) joined.push_back(kSeparator);
    joined += element;
    any = true;
  }
  if (!any) return {};
  return cleanPath(joined);
}

std::string directoryPart(std::string_view path) {
  const std::size_t slash = path.rfind(kSeparator);
  return cleanPath(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

std::string lastElement(std::string_view path) {
  while (path.size() > 1 && path.back() == kSeparator) path.remove_suffix(1);
  if (path.size() == 1 && path.front() == kSeparator) return std::string(path);
  const std::size_t slash = path.rfind(kSeparator);
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace lumoset::platform
