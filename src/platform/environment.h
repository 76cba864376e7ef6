#pragma once
// The process's environment variables, as the programs it starts inherit them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumoset::platform {

// The variable's value; nullopt when it is not set.
std::optional<std::string> environmentVariable(const std::string& name);

// The process's environment as a program it starts gets it, one "NAME=value" entry each (UTF-8),
// in the order the system keeps them, less every variable whose name begins with one of the
// prefixes (compared ASCII case-insensitively, as Windows compares names).
std::vector<std::string> environmentWithout(const std::vector<std::string_view>& prefixes);

// Whether the entry "NAME=value" names a variable that begins with one of the prefixes.
bool entryNamed(std::string_view entry, const std::vector<std::string_view>& prefixes);

}  // namespace lumoset::platform
