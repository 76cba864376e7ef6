#pragma once
// System error numbers as the rest of the program sees them: their readable text, the Error
// of a failed step, and the numbers it asks about.
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumoset::platform {

// The system's readable text for an error number ("No such file or directory").
std::string errorText(int err);

// The Error of a step that failed with the system error number err: its text is
// "<op> <path>: <reason>".
Error stepError(std::string_view op, std::string path, int err);

// True when err says that a path does not exist.
bool isNotFound(int err);

}  // namespace lumoset::platform
