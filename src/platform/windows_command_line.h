#pragma once
// The command line that starts a program on Windows, built from an argument vector by the
// rule the Windows C run time uses to split it again. Plain text work with no system call, so
// it is built and tested on every system; the Windows launch gives it to CreateProcessW.
#include <string>
#include <string_view>
#include <vector>

namespace lumoset::platform {

// One argument written by the rule the Windows C run time uses to split a command line:
// "" for the empty argument; unchanged without blank, tab, double quote or backslash;
// wrapped in double quotes when it holds a blank or tab but no quote or backslash;
// otherwise each double quote gets a backslash and the backslashes right before it are
// doubled, and with a blank or tab the whole is wrapped in quotes, the trailing backslashes
// doubled before the closing one.
std::string quoteWindowsArgument(std::string_view argument);

// The program and its arguments, each quoted as above, separated by one blank.
std::string joinWindowsCommandLine(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace lumoset::platform
