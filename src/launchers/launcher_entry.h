#pragma once
// An instance's launcher: a freedesktop.org desktop entry that starts one instance of one
// workspace through the program's own command line, so that the desktop's menus, docks and
// launchers start it without the window. Plain text in and out; where the entry goes and how
// it is written is the operations' affair (launchers/launchers.h).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumoset {

// What a launcher starts, and how.
struct Launcher {
  std::string program;    // the absolute path of the program that starts the instance
  bool dataHome = false;  // the data is kept in the data home: the program gets --data-home
  std::string workDir;    // else the directory the data is kept in: --data-dir and the Path
  std::string dataDir;    // the data directory, which with the two names tells launchers apart
  std::string workspace;
  std::string instance;
};

// The options after the program that name where the launcher's data is: --data-home, or
// --data-dir <workDir>, so that the data is found from whatever directory the desktop starts
// the program in (xdg-open without a desktop, for one, does not go to the entry's Path).
void dataOptions(const Launcher& launcher, std::vector<std::string>& argv);

// The argument vector the launcher runs:
// program (--data-home | --data-dir DIR) --ask --workspace W start -- NAME.
// --ask: what the start has to ask or tell comes as a dialog, there being no terminal. The
// "--" keeps a name that begins with a dash from being read as an option.
std::vector<std::string> launcherCommand(const Launcher& launcher);

// The entry's file name, which is also its desktop id: "lumoset-<16 hex digits>.desktop", the
// digits a hash of the data directory and the two names. The same instance of the same data
// directory always has the same file; the names themselves are kept in the entry.
std::string launcherFileName(std::string_view dataDir, std::string_view workspace, std::string_view instance);

// Whether a name or path can stand in an entry: the values of a desktop entry are UTF-8.
bool fitsLauncher(std::string_view text);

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

// The Exec key's quoting of an argument vector: each argument in double quotes, with '"', '`',
// '$' and '\' after a backslash and every '%' doubled (a field code otherwise), the arguments
// apart by one space. The value still takes escapedValue's escaping in the entry.
std::string execQuoted(const std::vector<std::string>& argv);

// A string value as the key file holds it: '\' doubled, line feed, tab and carriage return as
// \n, \t and \r, and a blank at either end as \s (one that would be taken for the space
// around '='). unescapedValue undoes it, as the desktop does when it reads the entry.
std::string escapedValue(std::string_view text);
std::string unescapedValue(std::string_view text);

// The entry that opens the desktop's links through the program: Exec runs
// `program (--data-home | --data-dir DIR) open %u` (with Path where the data home is not
// used), each argument quoted only where the desktop entry's rules need it, and MimeType
// names the http and https schemes and text/html. Hidden from menus: the program's own entry
// opens the window.
std::string linkHandlerText(const Launcher& launcher);

}  // namespace lumoset
