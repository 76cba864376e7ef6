#pragma once
// The process's environment variables, as the programs it starts inherit them.
#include <optional>
#include <string>

namespace lumoset::platform {

// The variable's value; nullopt when it is not set. (POSIX only so far: its one user, the
// shared workspaces, is not in the Windows build yet.)
std::optional<std::string> environmentVariable(const std::string& name);

}  // namespace lumoset::platform
