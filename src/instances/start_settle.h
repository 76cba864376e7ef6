#pragma once
// Whether a browser just started is under way: it holds its profile lock, or it has ended, or
// kStartSettles has passed. A browser that ends with a failure status within that time did
// not start (a sandbox refused as root, a profile it cannot open); one that ends with status
// 0 handed its work to a browser already running and is no failure.
#include <chrono>
#include <optional>
#include <string>

#include "browser/launches.h"
#include "service/failure.h"
#include "service/session.h"

namespace lumoset {

inline constexpr auto kStartSettles = std::chrono::seconds(5);

// The most of the browser's standard error read back, and the most of its last lines told.
inline constexpr std::size_t kErrorLogTailBytes = 8 * 1024;
inline constexpr std::size_t kErrorLinesTold = 10;

// The last non-empty lines of text (at most kErrorLinesTold), each byte that is not UTF-8
// replaced, the first line dropped when text may begin inside it (cut short: partial).
std::string lastErrorLines(std::string_view text, bool partial);

// exitedAtOnceText for the browser last started with the profile, when it ended with a failure
// status within kStartSettles of its start; nullopt while it runs, after a success, or when its
// end came later.
std::optional<std::string> endedAtOnce(const Launches& launches, const std::string& profileDir);

// Waits until the browser just started for the profile holds its lock, has ended, or
// kStartSettles has passed; the failure (Fault::EndedAtOnce) when it ended at once
// (endedAtOnce), which the status watch then does not tell again.
std::optional<Failure> awaitSettled(const Session& session, const std::string& profileDir);

}  // namespace lumoset
