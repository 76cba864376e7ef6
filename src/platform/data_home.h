#pragma once
// The user's data home as the working directory: where the program keeps conf.json and
// data/ when the desktop starts it, rather than wherever it happened to be started.
#include <string>

#include "base/result.h"

namespace lumoset::platform {

// $XDG_DATA_HOME/lumoset, or $HOME/.local/share/lumoset when XDG_DATA_HOME is unset, empty or
// not absolute (the home from the user database when HOME is unset or not absolute either).
Result<std::string> dataHomeDirectory();

// Creates dir when missing, with every missing parent, each with mode 0700 (before the
// umask); an existing directory keeps its mode. Then makes dir the working directory.
Result<void> enterDirectory(const std::string& dir);

}  // namespace lumoset::platform
