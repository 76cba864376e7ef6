#pragma once
// What the cleaning of a path (platform/paths.h) is on every system once a volume name in front
// of it (Windows') is set aside: its elements, "." gone and ".." taking the one before it.
#include <string>
#include <string_view>

namespace lumoset::platform::lexical {

// path cleaned, its separators (isSeparator) written as `separator`: repeated ones collapse, "."
// elements go, ".." removes the element before it (and stays at the start of a relative path;
// goes at the root). "." when nothing is left, the empty path's too.
std::string cleanElements(std::string_view path, char separator);

}  // namespace lumoset::platform::lexical
