#pragma once
// Starting a program that lives on its own: no shell, no waiting, nothing kept of it.
#include <string>
#include <vector>

#include "base/result.h"

namespace lumoset::platform {

// Starts program with the arguments after it. The program gets Lumoset's environment and
// working directory, its standard streams on the null device, a session of its own and no
// other descriptor of ours. It keeps running after Lumoset ends, and it never stays behind as
// a zombie: it is waited for, without blocking the caller, when it ends.
//
// A program path that does not name an executable fails with op "exec", the program as path
// and the text `exec: "<program>": <reason>`: err is the system error number when the path
// cannot be queried, and 0 when it is a directory ("is a directory") or has no execute
// permission ("permission denied"). A process that cannot be created or cannot execute the
// file fails with op "fork/exec", the program as path, the error number, and the text
// "fork/exec <program>: <reason>".
// Answers the started process's id.
Result<int> launchDetached(const std::string& program, const std::vector<std::string>& arguments);

// As above, the program's environment exactly the "NAME=value" entries given (see
// environmentWithout), not Lumoset's: for a program that must not see some of Lumoset's
// variables. The entries are built before the start, so no thread ever changes Lumoset's own.
Result<int> launchDetached(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment);

}  // namespace lumoset::platform
