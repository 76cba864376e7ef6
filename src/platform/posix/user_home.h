#pragma once
// The user's home on POSIX systems, which the base directory rules of the freedesktop.org
// desktop (freedesktop/data_home_xdg.cpp) stand on: $HOME, or the user database's entry.
#include <string>

#include "base/result.h"

namespace lumoset::platform::posix {

// $HOME, or the user database's home when it is unset or not absolute; without trailing '/'.
// Fails with op "getpwuid" and missingText (with the database's reason where it gives one)
// when neither is an absolute path.
Result<std::string> userHome(const char* missingText);

// The environment variable's value when it is an absolute path, without trailing '/' (the root
// stays "/"); "" when it is unset or not absolute.
std::string absoluteVariable(const char* name);

}  // namespace lumoset::platform::posix
