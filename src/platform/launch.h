#pragma once
// Starting a program that lives on its own: no shell, no waiting, nothing kept of it.
#include <string>
#include <vector>

#include "dto.h"

namespace lumoset::platform {

struct LaunchResult {
  bool ok = true;
  Value error;            // the error value when not ok
  std::string errorText;  // its readable text
};

// Starts program with the arguments after it. The program gets Lumoset's environment and
// working directory, its standard streams on the null device, a session of its own and no
// other descriptor of ours. It keeps running after Lumoset ends, and it never stays behind as
// a zombie: it is waited for, without blocking the caller, when it ends.
//
// A program path that is a directory or has no execute permission gives a LookupError
// {"Name": program, "Err": {}}; a process that cannot be created or cannot execute the file
// gives a PathError {"Op": "fork/exec", "Path": program, "Err": errno}.
LaunchResult launchDetached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace lumoset::platform
