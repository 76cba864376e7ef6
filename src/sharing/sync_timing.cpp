#include "sharing/sync_timing.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "platform/environment.h"

namespace lumoset {
namespace {

std::optional<long> numberOf(const char* variable) {
  const std::optional<std::string> text = platform::environmentVariable(variable);
  if (!text) return std::nullopt;
  long value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size() || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

SyncTiming syncTiming() {
  SyncTiming timing;
  if (const std::optional<long> seconds = numberOf(kLeaseSecondsVariable)) {
    timing.leaseSeconds = static_cast<int>(std::min(*seconds, 3600L));
    timing.watch = std::chrono::milliseconds(std::min(500L, *seconds * 1000 / 6));
    timing.ownWait = std::chrono::seconds(std::min(30L, *seconds * 3));
    timing.stall = std::chrono::seconds(std::clamp(*seconds / 3, 1L, 30L));
  }
  if (const std::optional<long> first = numberOf(kRetryVariable)) {
    timing.firstRetry = std::chrono::milliseconds(*first);
    timing.longestRetry = std::chrono::milliseconds(*first * 4);
  }
  if (const std::optional<long> request = numberOf(kRequestVariable)) {
    timing.request = std::chrono::milliseconds(*request);
  }
  return timing;
}

}  // namespace lumoset
