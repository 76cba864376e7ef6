#pragma once
// The parts of platform/files_inside.h that are the same on every system: a relative path
// split into its elements, the full path of its first elements as a message names it, and the
// failure of a link found on the way.
#include <cstddef>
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

}  // namespace lumoset::platform::inside
