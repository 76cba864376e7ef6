#pragma once
// The running process itself: its program, its working directory and its end.
#include <string>

#include "base/result.h"

namespace lumoset::platform {

// The absolute path of the process's working directory. Fails with op "getwd" and the text
// "getwd: <reason>" when it cannot be found (it was removed, or is out of reach).
Result<std::string> workDir();

// The absolute path of the program file this process runs, links resolved: what starts the
// same program again. Fails with op "readlink" when the system cannot tell.
Result<std::string> programPath();

// Ends the process with the status, as returning from main would: the standard streams are
// flushed and the program's static objects destroyed.
[[noreturn]] void exitProcess(int status);

}  // namespace lumoset::platform
