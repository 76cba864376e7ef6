#pragma once
// The local names a shared instance's steps make: temporary files and directories beside the
// workspace's instances, which the listings pass over, and the names of copies kept.
#include <string>

namespace lumoset {

// "<workspace>/<name>.<what>.partial-<pid>-<n>", n random (platform::temporaryName): hidden
// from the instances' listings, and removed by a later run (removeAbandonedTemporaries) when
// this one is killed before it removes it.
std::string temporaryBeside(const std::string& workspaceDir, const std::string& name, const std::string& what);

// A moment as a name may hold it on every system: "20261218-031625" (UTC).
std::string nameStamp();

// "<name> (冲突 <stamp>)": the local copy a conflicting upload keeps.
std::string conflictName(const std::string& name);
// "<name> (下载前 <stamp>)": the profile a download replaced, where no trash takes it.
std::string replacedName(const std::string& name);

}  // namespace lumoset
