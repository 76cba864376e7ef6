// Other processes on Linux, read from /proc: whether one runs, its arguments, its working
// directory and its user, and the tree and groups of the machine's processes. The signals and
// the process groups themselves are POSIX calls (posix/signals_posix.cpp).
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <sstream>
#include <utility>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/processes.h"

namespace lumoset::platform {
namespace {

std::string procPath(int pid, const char* entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

// The fields of /proc/<pid>/stat that matter here: the state letter, the parent and the group.
// The command name in parentheses may hold blanks and parentheses of its own, so the fields
// are read after its last closing parenthesis.
struct ProcStat {
  char state = '?';
  int parent = 0;
  int group = 0;
};

bool readProcStat(int pid, ProcStat& out) {
  // read(2), never a stream: a process that ends while its files are read makes the read
  // fail (ESRCH), which is an answer like any other, never an exception.
  const Result<std::string> read = readFile(procPath(pid, "stat"));
  if (!read) return false;
  const std::string& text = *read;
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 1));
  return static_cast<bool>(fields >> out.state >> out.parent >> out.group);
}

// Every process of the machine with its stat fields; ended ones (zombies) left out.
std::map<int, ProcStat> runningProcesses() {
  std::map<int, ProcStat> processes;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return processes;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid <= 0 || pid > INT_MAX) continue;
    ProcStat stat;
    if (readProcStat(static_cast<int>(pid), stat) && stat.state != 'Z' && stat.state != 'X') {
      processes.emplace(static_cast<int>(pid), stat);
    }
  }
  ::closedir(dir);
  return processes;
}

}  // namespace

bool processRunning(int pid) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  ProcStat stat;
  if (!readProcStat(pid, stat)) return false;
  return stat.state != 'Z' && stat.state != 'X';
}

Result<std::vector<std::string>> processArguments(int pid) {
  Result<std::string> read = readFile(procPath(pid, "cmdline"));
  if (!read) return fail(std::move(read).error());
  const std::string& text = *read;
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    arguments.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return arguments;
}

Result<std::string> processWorkingDirectory(int pid) {
  const std::string path = procPath(pid, "cwd");
  std::string target(PATH_MAX, '\0');
  const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n < 0) return fail(stepError("readlink", path, errno));
  target.resize(static_cast<std::size_t>(n));
  return target;
}

bool processOfThisUser(int pid) {
  if (pid <= 0) return false;
  // "Uid:\t<real>\t<effective>\t<saved>\t<filesystem>"
  const Result<std::string> read = readFile(procPath(pid, "status"));
  if (!read) return false;
  const std::size_t line = read->find("\nUid:");
  if (line == std::string::npos) return false;
  std::istringstream fields(read->substr(line + 5));
  long real = -1;
  long effective = -1;
  if (!(fields >> real >> effective)) return false;
  return real == static_cast<long>(::getuid()) && effective == static_cast<long>(::geteuid());
}

std::vector<int> processDescendants(int pid) {
  std::multimap<int, int> children;  // parent -> child
  for (const auto& [child, stat] : runningProcesses()) children.emplace(stat.parent, child);
  std::vector<int> found;
  std::vector<int> pending{pid};
  while (!pending.empty()) {
    const int parent = pending.back();
    pending.pop_back();
    const auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      found.push_back(it->second);
      pending.push_back(it->second);
    }
  }
  return found;
}

std::vector<int> groupMembers(int pgid) {
  std::vector<int> members;
  for (const auto& [pid, stat] : runningProcesses()) {
    if (stat.group == pgid) members.push_back(pid);
  }
  return members;
}

std::vector<int> listProcesses() {
  std::vector<int> pids;
  for (const auto& [pid, stat] : runningProcesses()) pids.push_back(pid);
  return pids;
}

}  // namespace lumoset::platform
