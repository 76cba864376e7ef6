#pragma once
// The user's data home ($XDG_DATA_HOME): as the working directory, where the program keeps
// conf.json and data/ when the desktop starts it, rather than wherever it happened to be
// started; and where the user's own desktop entries go.
#include <string>

#include "base/result.h"

namespace lumoset::platform {

// $XDG_DATA_HOME/lumoset, or $HOME/.local/share/lumoset when XDG_DATA_HOME is unset, empty or
// not absolute (the home from the user database when HOME is unset or not absolute either).
Result<std::string> dataHomeDirectory();

// $XDG_DATA_HOME/applications by the same rules (~/.local/share/applications): the directory
// of the user's own desktop entries, which the desktop's menus and launchers read.
Result<std::string> applicationsDirectory();

// The user's home directory: $HOME when it is an absolute path, else the user database's
// entry. Fails with op "getpwuid" when neither gives one.
Result<std::string> homeDirectory();

// $XDG_CONFIG_HOME when it is set to an absolute path, else "" (the user's configuration then
// lives in ~/.config, as the base directory rules say).
std::string configHomeVariable();

// Where Windows programs keep their user's data, the Windows browsers their profiles among it.
struct AppDataFolders {
  std::string local;    // Local AppData (%LOCALAPPDATA%)
  std::string roaming;  // the roaming AppData (%APPDATA%)
};

// Windows: the user's Local AppData and AppData known folders, each where the system knows
// none from its variable when that is an absolute path; fails with op "getpwuid" when neither
// gives one. Other systems have no such folders (their programs follow the XDG base directory
// rules): both "".
Result<AppDataFolders> appDataFolders();

// Creates dir when missing, with every missing parent, each with mode 0700 (before the
// umask), as the base directory rules ask of a directory made to write a file in; an
// existing directory keeps its mode. Fails with "mkdir" (ENOTDIR where a file is in the way)
// or "stat".
Result<void> makePrivateDirectories(const std::string& dir);

// Makes dir as makePrivateDirectories does, then makes it the working directory.
Result<void> enterDirectory(const std::string& dir);

// Makes the existing directory dir the working directory; makes nothing ("chdir" and dir on
// failure).
Result<void> changeDirectory(const std::string& dir);

}  // namespace lumoset::platform
