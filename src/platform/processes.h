#pragma once
// What the program may learn about other processes of this machine, and the two signals it
// sends them. Process ids are plain ints; 0 is never a process.
#include <string>
#include <vector>

#include "base/result.h"

namespace lumoset::platform {

// True when the process exists and has not ended: a process that has ended but has not been
// waited for (a zombie) has ended.
bool processRunning(int pid);

// The argument vector the process was started with, program first.
Result<std::vector<std::string>> processArguments(int pid);

// The process's working directory.
Result<std::string> processWorkingDirectory(int pid);

// True when the process runs as the user this program runs as (on POSIX systems its real and
// effective user ids are this program's; on Windows its token's user is this program's). A
// process whose user cannot be told is not.
bool processOfThisUser(int pid);

// The process group of the process, or 0 when it cannot be had.
int processGroup(int pid);

// The process group of this program itself.
int ownProcessGroup();

// Every running process below the given one (children, their children, ...), found from the
// parent of each process of the machine.
std::vector<int> processDescendants(int pid);

// Every running process of the group.
std::vector<int> groupMembers(int pgid);

// Every running process of the machine, in ascending order of id.
std::vector<int> listProcesses();

enum class Signal {
  Terminate,  // asks the program to end (SIGTERM)
  Interrupt,  // asks the program to end as when Ctrl+C is typed at its terminal (SIGINT)
  Kill,       // ends it at once
};

// Sends the signal to one process, or to every process of a group.
//
// Windows has no signals and no process groups: Terminate and Interrupt ask the program to end
// by closing its visible top-level windows (WM_CLOSE), as its user would, and Kill ends it at
// once (TerminateProcess); processGroup and ownProcessGroup answer 0, groupMembers none, and
// signalGroup fails.
Result<void> signalProcess(int pid, Signal signal);
Result<void> signalGroup(int pgid, Signal signal);

// True when signalProcess failed because the process has no way to be asked to end (on
// Windows, a process without a window to close); it can still be ended by force.
bool cannotBeAsked(const Error& error);

}  // namespace lumoset::platform
