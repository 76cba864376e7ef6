// Path syntax on POSIX systems: one separator, '/', and no volume names; cleaning is the
// elements' own (platform/path_cleaning.h).
#include "platform/path_cleaning.h"
#include "platform/paths.h"

namespace lumoset::platform {

namespace {
constexpr char kSeparator = '/';
}  // namespace

bool isSeparator(char c) { return c == kSeparator; }

bool isPortableElement(std::string_view) { return true; }

bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == kSeparator; }

std::string cleanPath(std::string_view path) { return lexical::cleanElements(path, kSeparator); }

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
