#pragma once
// What this machine knows of a shared workspace's instances on the server: the file sync.json
// in the workspace's directory, per instance the version of the archive last brought down or
// sent, the ETag the server gave that archive, the fingerprint of the profile as it was then,
// and whether this machine's profile still waits to be sent (未同步). Written whole to a
// temporary name and renamed into place, under the workspace's change lock; a missing file
// means nothing brought down or sent yet.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/result.h"

namespace lumoset {

inline constexpr char kSyncStateFile[] = "sync.json";

struct InstanceSync {
  std::int64_t version = 0;              // "version": the server's version this profile is
  std::optional<std::string> etag;       // "etag": the archive's, as the server gave it
  bool unsynced = false;                 // "unsynced": an upload failed and is still to come
  std::optional<std::string> conflict;   // "conflict": the instance the last conflicting copy went to
  std::optional<std::string> lockToken;  // "lockToken": the lease this machine holds on it
  // "fingerprint": the profile's (sharing/profile_fingerprint.h) as it was brought down or sent
  std::optional<std::string> fingerprint;

  bool operator==(const InstanceSync&) const = default;
};

struct SyncStateFile {
  std::map<std::string, InstanceSync> instances;  // "instances": by instance name
};

// The sync state of the workspace at workspaceDir; empty when it has no file. A file that
// cannot be read or does not decode is a failure.
Result<SyncStateFile> readSyncState(const std::string& workspaceDir);

// Reads the state, lets change edit it and writes it back when change answers true, under the
// workspace's change lock.
Result<void> changeSyncState(const std::string& workspaceDir, const std::function<bool(SyncStateFile&)>& change);

}  // namespace lumoset
