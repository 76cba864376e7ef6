#pragma once
// The working and data directories, and the listings of workspaces and instances in them.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lumoset {

// The process's current directory. On failure prints the error's text ("getwd: <reason>") on
// standard output and ends the program with status 1.
std::string GetWorkDir();

// The absolute path of <working directory>/data, created (0777, last element only) when
// missing. Fails ("stat" or "mkdir", the path being that absolute path) when the name exists
// but is not a directory, cannot be created, or cannot be queried.
Result<std::string> GetDataDir();

// Whether the working directory holds Lumoset's data: a conf.json or a data/ in it, of any
// kind (one that is not what it should be is for the operations to answer). Makes nothing.
bool holdsData();

enum class ListingFailure {
  DataDirUnusable,  // the data directory itself is unusable (GetDataDir's error)
  Unreadable,       // the directory to list cannot be read, or its name is not valid
};

// Directory names, sorted by their bytes; empty is none.
using Listing = Result<std::vector<std::string>, ErrorOf<ListingFailure>>;

// The directory names in the data directory.
Listing GetWorkspaceDirs();
// The directory names in the workspace directory of the given name, or in the data directory
// itself for the empty name (no workspace chosen). Unreadable with err EINVAL when the name is
// not a valid name.
Listing GetInstanceDirs(std::string_view workspace);

}  // namespace lumoset
