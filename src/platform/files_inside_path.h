#pragma once
// The parts of platform/files_inside.h that are the same on every system: a relative path
// split into its elements, the full path of its first elements as a message names it, the
// failure of a link found on the way, a file read to its end within a limit, and the name of
// the new file that replaces one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lumoset::platform::inside {

// The elements of relative ('/' between them), empty ones and "." left out.
std::vector<std::string> elementsOf(std::string_view relative);

// top and the first count elements, separator between them.
std::string joinedPath(const std::string& top, const std::vector<std::string>& parts, std::size_t count,
                       char separator);

// The failure of a link at path: op "link", ELOOP, "link <path>: a link, not followed".
Error linkError(const std::string& path);

// One read of an open file: up to size bytes into buffer, how many came (0 at its end), or the
// failure of the read.
using ReadPart = std::function<Result<std::size_t>(char* buffer, std::size_t size)>;

// The file's bytes, read with `read` to the end: op "size" (EFBIG) for the file at path once
// more than maxBytes came.
Result<std::string> readUpTo(const std::string& path, std::uint64_t maxBytes, const ReadPart& read);

// The name of the new file written beside the file `name` before it is renamed over it:
// ".<name>.new-<pid>-<n>", n counting this process's new files.
std::string newFileName(const std::string& name, std::uint64_t pid);

}  // namespace lumoset::platform::inside
