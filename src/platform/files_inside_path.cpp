// The system-independent parts of the files inside a tree (platform/files_inside_path.h).
#include "platform/files_inside_path.h"

#include <atomic>
#include <cerrno>

#include "platform/errors.h"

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

Result<std::string> readUpTo(const std::string& path, std::uint64_t maxBytes, const ReadPart& read) {
  std::string bytes;
  char buffer[1 << 14];
  for (;;) {
    Result<std::size_t> got = read(buffer, sizeof buffer);
    if (!got) return fail(std::move(got).error());
    if (*got == 0) break;
    bytes.append(buffer, *got);
    if (bytes.size() > maxBytes) return fail(stepError("size", path, EFBIG));
  }
  return bytes;
}

std::string newFileName(const std::string& name, std::uint64_t pid) {
  static std::atomic<int> counter{0};
  return "." + name + ".new-" + std::to_string(pid) + "-" + std::to_string(++counter);
}

}  // namespace lumoset::platform::inside
