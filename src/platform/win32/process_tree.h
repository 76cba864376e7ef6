#pragma once
// Which processes descend from which on Windows. The system's process list names each
// process's parent by id only, and it keeps that id after the parent has ended, when the
// system may give it to a new, unrelated process. A process therefore counts as a child only
// when it was created no earlier than the process that holds its parent's id now: one that
// merely inherited a reused id is older than the id's new holder. Internal to the platform
// library; plain data, no system call, so that the rule can be checked on its own.
#include <functional>
#include <optional>
#include <vector>

namespace lumoset::platform::win32 {

// One entry of the system's process list: a process and the id its creator had.
struct ProcessLink {
  int pid = 0;
  int parent = 0;
};

// When a process was created (the system's 100-nanosecond ticks, or any measure that grows
// with time), or nothing when that cannot be read.
using CreationTime = std::function<std::optional<unsigned long long>(int pid)>;

// Every process below pid (children, their children, ...) among processes. A process whose
// creation time cannot be read, or whose parent's cannot, is never counted, nor anything
// below it: what cannot be told apart from a stranger is left alone. Each process's
// creation time is asked for at most once.
std::vector<int> descendantsOf(int pid, const std::vector<ProcessLink>& processes, const CreationTime& createdAt);

}  // namespace lumoset::platform::win32
