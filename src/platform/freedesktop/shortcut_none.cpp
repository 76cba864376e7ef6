// Shortcuts on freedesktop.org desktops: there are none; a launcher is a desktop entry there.
#include <cerrno>

#include "platform/shortcut.h"

namespace lumoset::platform {

namespace {

Error noShortcuts(const std::string& path) {
  return {ENOSYS, "shortcut", path,
          "shortcut " + path + ": this desktop has no shortcuts; its launchers are desktop entries"};
}

}  // namespace

Result<void> writeShortcut(const std::string& path, const Shortcut&) { return fail(noShortcuts(path)); }

Result<Shortcut> readShortcut(const std::string& path) { return fail(noShortcuts(path)); }

}  // namespace lumoset::platform
