#pragma once
// Working and data directories, listings and name checks.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace lumoset {

// The process's current directory. On failure prints the error's text ("getwd: <reason>") on
// standard output and ends the program with status 1.
std::string GetWorkDir();

// The absolute path of <working directory>/data, created (0777, last element only) when
// missing. Fails ("stat" or "mkdir", the path being that absolute path) when the name exists
// but is not a directory, cannot be created, or cannot be queried.
Result<std::string> GetDataDir();

enum class ListingFailure {
  DataDirUnusable,  // the data directory itself is unusable (GetDataDir's error)
  Unreadable,       // the directory to list cannot be read, or its name is not valid
};

// Directory names, sorted by their bytes; empty is none.
using Listing = Result<std::vector<std::string>, ErrorOf<ListingFailure>>;

// The directory names in the data directory.
Listing GetWorkspaceDirs();
// The directory names in the workspace directory of the given name (the data directory
// itself for the empty name). Unreadable with err EINVAL when the name is not a valid name.
Listing GetInstanceDirs(std::string_view workspace);

// A workspace or instance name is one path element: not ".", "..", and without a separator
// or NUL. The empty name is allowed and stands for the directory itself.
bool isValidName(std::string_view name);

// The one way a name becomes a path: <dir>/<name>, or nullopt when the name is not valid.
// The empty name gives dir itself.
std::optional<std::string> childPath(std::string_view dir, std::string_view name);

// The error of a name that is not valid: err EINVAL, the text "invalid workspace name '<name>'".
Error invalidWorkspaceName(std::string_view name);

// A list of texts as log and console lines print it: "[a b c]".
std::string bracketList(const std::vector<std::string>& items);

}  // namespace lumoset
