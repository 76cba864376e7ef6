#pragma once
// Working and data directories, listings, name checks and path joining.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumoset {

// The process's current directory. On failure prints the error's text on standard output
// and ends the program with status 1.
std::string GetWorkDir();

struct DataDir {
  bool ok = false;
  std::string path;  // absolute path of <working directory>/data (also when not ok)
  int err = 0;       // the system error number when not ok
  std::string error;
  std::string op;    // the step that failed when not ok: "stat" or "mkdir"
};

// <working directory>/data, created (0777, last element only) when missing. Not ok when the
// name exists but is not a directory, cannot be created, or cannot be queried.
DataDir GetDataDir();

struct Listing {
  bool ok = false;
  std::vector<std::string> names;  // directories only, sorted by their bytes; empty is none
  int err = 0;
  std::string error;
  std::string op;              // the step that failed when not ok ("open", or GetDataDir's)
  std::string path;            // the directory that was to be listed (or the data directory)
  bool dataDirFailed = false;  // not ok because the data directory itself is unusable
};

// The directory names in the data directory.
Listing GetWorkspaceDirs();
// The directory names in the workspace directory of the given name (the data directory
// itself for the empty name). Not ok with err EINVAL when the name is not a valid name.
Listing GetInstanceDirs(std::string_view workspace);

// Joins the elements with one separator, ignoring empty ones, and cleans the result
// lexically: repeated separators collapse, "." elements go, ".." removes the element before it.
std::string joinPath(std::initializer_list<std::string_view> elements);
std::string cleanPath(std::string_view path);

// A workspace or instance name is one path element: not ".", "..", and without a separator
// or NUL. The empty name is allowed and stands for the directory itself.
bool isValidName(std::string_view name);

// A list of texts as log and console lines print it: "[a b c]".
std::string bracketList(const std::vector<std::string>& items);

// The one way a name becomes a path: <dir>/<name>, or nullopt when the name is not valid.
// The empty name gives dir itself.
std::optional<std::string> childPath(std::string_view dir, std::string_view name);

}  // namespace lumoset
