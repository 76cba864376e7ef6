// The data home's directories on every system (platform/data_home.h): each directory of a path
// made in turn, parents first, through the system's own step (platform/data_home_steps.h), and
// the working directory changed to the last one.
#include <cerrno>
#include <string>

#include "platform/data_home.h"
#include "platform/data_home_steps.h"
#include "platform/errors.h"
#include "platform/paths.h"

namespace lumoset::platform {
namespace {

// The first separator of dir at or after from; npos when there is none.
std::size_t nextSeparator(const std::string& dir, std::size_t from) {
  for (std::size_t i = from; i < dir.size(); ++i) {
    if (isSeparator(dir[i])) return i;
  }
  return std::string::npos;
}

}  // namespace

Result<void> makePrivateDirectories(const std::string& dir) {
  if (dir.empty()) return fail(stepError("mkdir", dir, ENOENT));
  // Each prefix ending before a separator past the volume, then the whole path: parents first.
  const std::size_t volume = home::volumeEnd(dir);
  for (std::size_t end = volume;;) {
    end = nextSeparator(dir, end + 1);
    const std::string part = end == std::string::npos ? dir : dir.substr(0, end);
    if (part.size() > volume && !isSeparator(part.back())) {
      if (Result<void> made = home::makeOneDirectory(part); !made) return made;
    }
    if (end == std::string::npos) break;
  }
  return {};
}

Result<void> enterDirectory(const std::string& dir) {
  if (Result<void> made = makePrivateDirectories(dir); !made) return made;
  return changeDirectory(dir);
}

}  // namespace lumoset::platform
