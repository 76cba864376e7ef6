#pragma once
// Workspace and instance names, and the one way a name becomes a path.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumoset {

// A workspace or instance name is one path element: not empty, not ".", "..", without a
// separator or NUL, and not a partial name.
bool isValidName(std::string_view name);

// A name given to something new (an instance or workspace made, imported, copied or renamed to):
// a valid name that every system can make and every program find, so that a shared workspace's
// names exist on Windows as well, and what a command line or a table shows is the name. The
// same rule on every system: UTF-8 without a control character (U+0000-U+001F, U+007F-U+009F),
// not beginning or ending in white space (any Unicode white space, the ideographic space U+3000
// among it), not ending in a dot, without one of \ < > : " | ? *, and not a Windows device name
// (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, CONIN$, CONOUT$, alone or before an extension, in
// any case). A name made before this rule keeps being found by isValidName, so that it can be
// renamed.
bool isValidNewName(std::string_view name);

// A directory being made beside the instances (an import or a copy unpacked into place): a name
// ending in ".partial-" and digits, or digits and '-' ("b.partial-4021-1"). Listings pass over
// it until it is renamed to its name once whole.
bool isPartialName(std::string_view name);
inline constexpr char kPartialMark[] = ".partial-";

// The one way a name becomes a path: <dir>/<name>, or nullopt when the name is not valid.
std::optional<std::string> childPath(std::string_view dir, std::string_view name);

// The workspace that conf.json, a command's --workspace or a workspace record names: a valid
// name, or the empty name when none is chosen.
bool isValidWorkspaceOrNone(std::string_view name);

// The directory of such a workspace: <dataDir>/<name>, the data directory itself when none is
// chosen, or nullopt when the name is not valid.
std::optional<std::string> workspacePath(std::string_view dataDir, std::string_view workspace);

// The error of a name that is not valid: err EINVAL, the text "invalid workspace name '<name>'".
Error invalidWorkspaceName(std::string_view name);

}  // namespace lumoset
