// Signals and process groups on POSIX systems: kill(2) to one process or to a whole group,
// getpgid and getpgrp. What a process is and where it stands comes from the system's own
// listing of its processes (linux/processes_proc.cpp).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/errors.h"
#include "platform/processes.h"

namespace lumoset::platform {
namespace {

int signalNumber(Signal signal) {
  switch (signal) {
    case Signal::Terminate: return SIGTERM;
    case Signal::Interrupt: return SIGINT;
    case Signal::Kill: break;
  }
  return SIGKILL;
}

}  // namespace

int processGroup(int pid) {
  const pid_t group = ::getpgid(pid);
  return group < 0 ? 0 : group;
}

int ownProcessGroup() { return ::getpgrp(); }

// Every process takes signals.
bool cannotBeAsked(const Error&) { return false; }

Result<void> signalProcess(int pid, Signal signal) {
  if (pid <= 0) return fail(Error{EINVAL, "kill", std::to_string(pid), "kill: invalid process id"});
  if (::kill(pid, signalNumber(signal)) != 0) {
    return fail(stepError("kill", std::to_string(pid), errno));
  }
  return {};
}

Result<void> signalGroup(int pgid, Signal signal) {
  if (pgid <= 1) return fail(Error{EINVAL, "kill", std::to_string(pgid), "kill: invalid process group"});
  if (::kill(-pgid, signalNumber(signal)) != 0) {
    return fail(stepError("kill", "-" + std::to_string(pgid), errno));
  }
  return {};
}

}  // namespace lumoset::platform
