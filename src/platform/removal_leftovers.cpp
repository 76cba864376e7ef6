// What a removal left, the same on every system (platform/removal_leftovers.h).
#include "platform/removal_leftovers.h"

#include <utility>

namespace lumoset::platform::removal {

void noteLeft(Leftovers& left, Error failure) {
  if (left.count++ == 0) left.first = std::move(failure);
}

Result<void> outcome(const Leftovers& left, const std::string& path) {
  if (left.count == 0) return {};
  Error summary = left.first;
  summary.text = std::to_string(left.count) + (left.count == 1 ? " entry" : " entries") + " left in " + path +
                 ", first: " + left.first.text;
  return fail(std::move(summary));
}

}  // namespace lumoset::platform::removal
