#pragma once
// An instance's launcher where the desktop's launchers are shortcuts (Windows): a shell link in
// the Start menu's Programs folder that starts one instance of one workspace through the
// program's own command line, named for people, since the Start menu shows its file name. What
// it holds, what it is called, and what a shortcut found there starts; where it goes and how
// it follows its instance is the operations' affair (launchers/launchers.cpp).
#include <optional>
#include <string>
#include <string_view>

#include "launchers/launcher_entry.h"
#include "platform/shortcut.h"

namespace lumoset {

// The launcher's shortcut: the program as its target, launcherCommand's arguments after it,
// the working directory unless the data home is used, the program's own icon, and the
// description the desktop entry's Comment gives.
platform::Shortcut shortcutOf(const Launcher& launcher);

// What a launcher's shortcut starts, as its arguments and working directory tell it.
struct ShortcutStart {
  bool dataHome = false;  // it passes --data-home: the data is the data home's
  std::string workDir;    // else the directory the data is kept in (--data-dir, or else the
                          // working directory of a shortcut made before that option)
  std::string workspace;
  std::string instance;
};

// nullopt for a shortcut that is none of a launcher's: its arguments are not exactly
// [--data-home | --data-dir DIR] [--ask] --workspace W start -- NAME, or it names neither the data
// home, nor a data directory, nor a working directory.
std::optional<ShortcutStart> shortcutStart(const platform::Shortcut& shortcut);

// The shortcut's file name, "<instance> (<workspace>).lnk": each character Windows forbids in a
// name (< > : " / \ | ? * and the control characters) as '_', each name cut to 40 characters
// with "…" where cut, so that the path stays within what the shell takes. Two instances may
// come to one name (the characters replaced, a name cut, names that differ in case only): the
// copy-th choice of a name, from 2 on, ends in " <copy>" before ".lnk".
std::string shortcutFileName(std::string_view workspace, std::string_view instance, int copy = 1);

}  // namespace lumoset
