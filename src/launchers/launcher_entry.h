#pragma once
// An instance's launcher: a freedesktop.org desktop entry that starts one instance of one
// workspace through the program's own command line, so that the desktop's menus, docks and
// launchers start it without the window. Plain text in and out, in the desktop entry's syntax
// (base/desktop_entry.h); where the entry goes and how it is written is the operations' affair
// (launchers/launchers.h).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/program_call.h"

namespace lumoset {

// What a launcher starts, and how: the program on its data (service/program_call.h), and the
// instance.
struct Launcher : ProgramCall {
  std::string dataDir;  // the data directory, which with the two names tells launchers apart
  std::string workspace;
  std::string instance;
};

// The argument vector the launcher runs:
// program (--data-home | --data-dir DIR) --ask --workspace W start -- NAME.
// --ask: what the start has to ask or tell comes as a dialog, there being no terminal. The
// "--" keeps a name that begins with a dash from being read as an option.
std::vector<std::string> launcherCommand(const Launcher& launcher);

// The entry's file name, which is also its desktop id: "lumoset-<16 hex digits>.desktop", the
// digits a hash of the data directory and the two names. The same instance of the same data
// directory always has the same file; the names themselves are kept in the entry.
std::string launcherFileName(std::string_view dataDir, std::string_view workspace, std::string_view instance);

// The whole entry: [Desktop Entry] with Type, Name "<instance> (<workspace>)", a Comment,
// Exec, Path unless the data home is used, Icon, and the X-Lumoset-DataDir, X-Lumoset-Workspace
// and X-Lumoset-Instance keys that say what it starts.
std::string launcherText(const Launcher& launcher);

// The X-Lumoset-* keys of a launcher's text, read back as the desktop reads the entry.
struct LauncherKeys {
  std::string dataDir;
  std::string workspace;
  std::string instance;
};

// nullopt for a text without all three keys in its [Desktop Entry] group.
std::optional<LauncherKeys> readLauncherKeys(std::string_view text);

}  // namespace lumoset
