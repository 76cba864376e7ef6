#pragma once
// Moving and removing whole directories: a rename that never replaces anything, and a
// removal for good that never leaves the tree it was given.
#include <string>

#include "base/result.h"

namespace lumoset::platform {

// Renames from to to in one step. Fails with EEXIST when anything is at to already: nothing
// is ever replaced, even by another program creating to at the same moment.
Result<void> renameNoReplace(const std::string& from, const std::string& to);

// Removes the directory and everything in it. Symbolic links inside are removed as links,
// never followed, and nothing outside the directory is touched. A removal that fails
// part-way goes on with the rest and then fails with a text that names what was left:
// "<n> entries left in <path>, first: <op> <entry>: <reason>".
Result<void> removeTree(const std::string& path);

}  // namespace lumoset::platform
