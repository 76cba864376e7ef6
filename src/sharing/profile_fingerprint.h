#pragma once
// Whether a shared instance's profile changed since this machine last had it in step with the
// server (brought down or sent): a fingerprint of what its archive would hold, taken without
// reading a file. The names, sizes and modification times of the directories and files an
// archive of the profile takes (leftOutOfProfileCopy passed over), and the manifest's settings
// and browser version, go through a 64-bit FNV-1a hash; kept in sync.json per instance.
#include <string>

#include "base/result.h"
#include "service/targets.h"

namespace lumoset {

// The fingerprint of the instance's profile and settings now: 16 hexadecimal digits.
Result<std::string> profileFingerprint(const InstanceTarget& target);

}  // namespace lumoset
