#pragma once
// Shortcuts: the shell links (.lnk files) through which the Windows Start menu and desktop
// start a program with its arguments in a working directory, written and read through the
// shell's own IShellLinkW and IPersistFile. Windows only: on freedesktop.org desktops a
// launcher is a desktop entry, a text file the program writes itself
// (launchers/launcher_entry.h), and writing or reading a shortcut fails with ENOSYS.
#include <string>
#include <vector>

#include "base/result.h"

namespace lumoset::platform {

// Whether the desktop's launchers of programs are shortcuts here.
#ifdef _WIN32
inline constexpr bool kLaunchersAreShortcuts = true;
#else
inline constexpr bool kLaunchersAreShortcuts = false;
#endif

// What a shortcut starts and how it shows.
struct Shortcut {
  std::string target;                  // the program's absolute path
  std::vector<std::string> arguments;  // what follows the program on its command line
  std::string workingDirectory;        // "" for none: the shell chooses
  std::string description;             // the entry's tip
  std::string iconFile;                // the file that holds the icon; "" for the target's own
  int iconIndex = 0;
};

// Writes the shortcut at path whole: saved beside it under a temporary name, then renamed over
// whatever is there, so that the desktop never reads half of one. The arguments are written
// by the Windows C run time's rule (windows_command_line.h), so that the program gets them
// back one by one. Fails with op "shortcut" where the shell refuses a value or the save,
// and "rename" where the saved file cannot take the path.
Result<void> writeShortcut(const std::string& path, const Shortcut& shortcut);

// The shortcut at path as the shell reads it: the target as it was written, the arguments
// split by the same rule. Fails with op "shortcut" for a file that is missing or is no shell
// link.
Result<Shortcut> readShortcut(const std::string& path);

}  // namespace lumoset::platform
