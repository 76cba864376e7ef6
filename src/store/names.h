#pragma once
// Workspace and instance names, and the one way a name becomes a path.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumoset {

// A workspace or instance name is one path element: not ".", "..", and without a separator
// or NUL. The empty name is allowed and stands for the directory itself.
bool isValidName(std::string_view name);

// The one way a name becomes a path: <dir>/<name>, or nullopt when the name is not valid.
// The empty name gives dir itself.
std::optional<std::string> childPath(std::string_view dir, std::string_view name);

// The error of a name that is not valid: err EINVAL, the text "invalid workspace name '<name>'".
Error invalidWorkspaceName(std::string_view name);

}  // namespace lumoset
