#pragma once
// This data directory's identity as a holder of shared instances: a random id kept in
// <data>/machine-id (32 lowercase hexadecimal digits and a line end), so that every program of
// this data directory (the window, the commands, the supervisors) names the same holder, and two
// data directories never do, even on one host as one user. The first lease taken names a new id,
// kept once the lease is held (a refused start leaves nothing behind); it is written whole to a
// temporary name and renamed into place under the data directory's change lock.
#include <optional>
#include <string>

#include "base/result.h"

namespace lumoset {

inline constexpr char kMachineIdFile[] = "machine-id";

// The id kept in the data directory; nullopt while none was made. A file that cannot be read
// or holds no such id is a failure.
Result<std::optional<std::string>> readMachineId(const std::string& dataDir);

// A new id from the system's random source (128 bits).
std::string newMachineId();

// The id kept in the data directory: the one there, or else candidate, written there now.
Result<std::string> keepMachineId(const std::string& dataDir, const std::string& candidate);

}  // namespace lumoset
