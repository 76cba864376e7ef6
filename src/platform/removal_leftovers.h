#pragma once
// What a removal of a tree (platform/removal.h) could not remove, counted and told the same way
// on every system: the removal goes on past a failure, and fails at the end naming the first.
#include <cstddef>
#include <string>

#include "base/result.h"

namespace lumoset::platform::removal {

// The entries left so far, and the failure of the first of them.
struct Leftovers {
  std::size_t count = 0;
  Error first;
};

// Counts one more entry left; the failure is kept when it is the first.
void noteLeft(Leftovers& left, Error failure);

// Nothing when no entry was left; else the first failure, its text
// "<n> entries left in <path>, first: <the first's text>" ("1 entry" for one).
Result<void> outcome(const Leftovers& left, const std::string& path);

}  // namespace lumoset::platform::removal
