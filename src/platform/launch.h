#pragma once
// Starting a program that lives on its own: no shell, no waiting. What is kept of it is how
// it ended, for whoever asks soon after the start, and where asked for, the last of what it
// wrote to its standard error.
#include <chrono>
#include <cstddef>
#include <optional>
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

// As above, with standard error going to the file at errorLog instead of the null device:
// made anew for this start (emptied, mode 0600, the user's alone, never through a link and
// never anything but a regular file), so that a program that ends at once can be told why
// (errorLogTail). Where that file cannot be made, standard error goes to the null device.
// The file lives as long as the program and is emptied by the next start with it; its
// reader takes only its end. Windows passes no standard handles to a started program: there
// the file is made and stays empty.
Result<int> launchDetached(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const std::string& errorLog);

// How a program launchDetached started in this process ended: its exit status (on POSIX
// systems 128 + the signal's number for one a signal ended), and when this process learnt of
// its end. None while it runs, and for a process this one did not start.
struct LaunchEnd {
  int status = 0;
  std::chrono::steady_clock::time_point at;
};
std::optional<LaunchEnd> launchEnded(int pid);

// At most the last maxBytes of the file at path (not followed where it is a link); empty
// when it cannot be read.
std::string errorLogTail(const std::string& path, std::size_t maxBytes);

}  // namespace lumoset::platform
