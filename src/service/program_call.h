#pragma once
// How the desktop runs this program again on the data it works in: the program that the
// instances' launchers and the link handler's entry name, and the options that tell it where
// its data is. The desktop starts it in a directory of its own choosing, so the data is named
// by an option, never left to the working directory.
#include <string>
#include <vector>

#include "base/result.h"

namespace lumoset {

// The program, and where its data is.
struct ProgramCall {
  std::string program;    // the absolute path of the program
  bool dataHome = false;  // the data is kept in the data home: the program gets --data-home
  std::string workDir;    // else the directory the data is kept in: --data-dir and the Path
};

// The program that launchers and the link handler's entry run: the program file of this
// process, or where that is the window program (lumoset-window), the program `lumoset` that
// starts it, beside it (a build tree) or in ../../bin/ (installed in libexec/lumoset/); on
// Windows, for the console companion (lumoset-cli.exe), the window program beside it.
Result<std::string> commandProgram();

// The call that reaches the data directory dataDir: commandProgram(), and the data home where
// dataDir is the data home's (as it is for a process started with --data-home, or started
// there), else the directory that holds dataDir.
Result<ProgramCall> programCallFor(const std::string& dataDir);

// The options after the program that name where the data is: --data-home, or
// --data-dir <workDir>, so that the data is found from whatever directory the desktop starts
// the program in (xdg-open without a desktop, for one, does not go to an entry's Path).
void dataOptions(const ProgramCall& call, std::vector<std::string>& argv);

}  // namespace lumoset
