// The part of the environment's handling that is the same on every system: which entries a
// list of name prefixes leaves out.
#include <cctype>

#include "platform/environment.h"

namespace lumoset::platform {

bool entryNamed(std::string_view entry, const std::vector<std::string_view>& prefixes) {
  // Windows keeps entries such as "=C:=C:\dir" whose name begins with '='.
  const std::size_t equals = entry.find('=', 1);
  const std::string_view name = entry.substr(0, equals);
  for (const std::string_view prefix : prefixes) {
    if (name.size() < prefix.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < prefix.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(name[i])) == std::tolower(static_cast<unsigned char>(prefix[i]));
    }
    if (same) return true;
  }
  return false;
}

}  // namespace lumoset::platform
