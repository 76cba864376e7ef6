// Which processes descend from which on Windows, from their parents' ids and their creation
// times (platform/win32/process_tree.h).
#include "platform/win32/process_tree.h"

#include <map>
#include <set>

namespace lumoset::platform::win32 {

std::vector<int> descendantsOf(int pid, const std::vector<ProcessLink>& processes, const CreationTime& createdAt) {
  std::multimap<int, int> children;  // parent id -> child
  for (const ProcessLink& link : processes) {
    if (link.pid != link.parent) children.emplace(link.parent, link.pid);
  }
  std::map<int, std::optional<unsigned long long>> times;
  const auto timeOf = [&](int id) {
    const auto known = times.find(id);
    if (known != times.end()) return known->second;
    return times.emplace(id, createdAt(id)).first->second;
  };

  std::vector<int> found;
  std::set<int> seen{pid};
  std::vector<int> pending{pid};
  while (!pending.empty()) {
    const int parent = pending.back();
    pending.pop_back();
    const std::optional<unsigned long long> parentTime = timeOf(parent);
    if (!parentTime) continue;
    const auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      const int child = it->second;
      if (seen.count(child) != 0) continue;
      const std::optional<unsigned long long> childTime = timeOf(child);
      if (!childTime || *childTime < *parentTime) continue;
      seen.insert(child);
      found.push_back(child);
      pending.push_back(child);
    }
  }
  return found;
}

}  // namespace lumoset::platform::win32
