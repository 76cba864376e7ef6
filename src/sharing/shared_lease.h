#pragma once
// The server's side of a shared workspace: `<url>/<instance>/` holds the instance's profile
// archive (profile.tar.zst, the portable format of an export) and its record (record.json);
// `<url>/.trash/` what was deleted. An instance's lease is an exclusive WebDAV lock on its
// folder whose owner text names this data directory's id, the host, the user and the time it was
// taken: a lease is this machine's when its id is this data directory's (another data directory
// of the same host and user holds it as another machine would).
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "sharing/instance_record.h"
#include "sharing/lease_owner.h"
#include "sharing/remote_account.h"
#include "sharing/webdav/dav_client.h"

namespace lumoset {

inline constexpr char kServerTrashFolder[] = ".trash";

remote::DavUrl instanceFolderUrl(const RemoteSession& session, std::string_view instance);
remote::DavUrl instanceMemberUrl(const RemoteSession& session, std::string_view instance, std::string_view member);

// Whether the owner is this machine as the same user: the data directory's id and the user,
// or, for an owner without an id, the host name and the user. A data directory without an id,
// or whose id cannot be read, holds no lease that names one.
bool isThisMachine(const RemoteSession& session, const remote::LeaseOwner& owner);

// The instance's record on the server, as far as it can be taken: none when the server has
// none; damaged (with why, for the log) when the server has one that cannot be read (a number
// out of range, a member of the wrong kind, no JSON, too large). A damaged record is that
// instance's alone: the rest of the workspace goes on without it.
struct ServerRecord {
  std::optional<remote::InstanceRecord> record;
  std::optional<Error> damage;
};
Result<ServerRecord, remote::DavError> readServerRecord(const RemoteSession& session, std::string_view instance);

// One instance folder on the server, as one PROPFIND of the workspace's folder shows it.
struct ServerInstance {
  std::string name;
  std::optional<remote::LeaseOwner> holder;  // a lease of Lumoset's on it
};
// The instance folders of the workspace's folder (the trash and hidden names left out).
Result<std::vector<ServerInstance>, remote::DavError> listServerInstances(const RemoteSession& session);

// Makes the instance's folder when the server has none.
Result<void, remote::DavError> ensureInstanceFolder(const RemoteSession& session, std::string_view instance);

// What came of taking a lease, whose owner is this machine (the data directory's id, its host
// name and the server's user, since now): the lock, or who holds it (nullopt holder: a lock of
// another program, or a holder the server did not name). A data directory's first lease keeps
// the id it names once the lease is held; an id that cannot be read or kept fails as LocalFile.
struct LeaseRefused {
  std::optional<remote::LeaseOwner> holder;
};
Result<remote::DavLockRef, std::variant<remote::DavError, LeaseRefused>> takeLease(const RemoteSession& session,
                                                                                   std::string_view instance,
                                                                                   int seconds);

// The message of a lease refused: the holder named, or kRemoteFailed's text for a lock of
// another program.
std::string leaseRefusalText(const LeaseRefused& refused);

}  // namespace lumoset
