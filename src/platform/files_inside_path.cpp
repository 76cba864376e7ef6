// The system-independent parts of the files inside a tree (platform/files_inside_path.h).
#include "platform/files_inside_path.h"

#include <cerrno>

namespace lumoset::platform::inside {

std::vector<std::string> elementsOf(std::string_view relative) {
  std::vector<std::string> parts;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string_view part = relative.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    relative.remove_prefix(slash + 1);
  }
  return parts;
}

std::string joinedPath(const std::string& top, const std::vector<std::string>& parts, std::size_t count,
                       char separator) {
  std::string path = top;
  for (std::size_t i = 0; i < count; ++i) {
    path += separator;
    path += parts[i];
  }
  return path;
}

Error linkError(const std::string& path) {
  Error error;
  error.err = ELOOP;
  error.op = "link";
  error.path = path;
  error.text = "link " + path + ": a link, not followed";
  return error;
}

}  // namespace lumoset::platform::inside
