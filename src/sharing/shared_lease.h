#pragma once
// An instance's lease as this machine takes it: its owner names this data directory's id
// (store/machine_id.h), the host, the server's user and the time it was taken, and a lease is
// this machine's when its id is this data directory's (another data directory of the same host
// and user holds it as another machine would).
#include <string_view>

#include "base/result.h"
#include "sharing/lease_owner.h"
#include "sharing/remote_account.h"
#include "sharing/shared_error.h"
#include "sharing/shared_folder.h"

namespace lumoset {

// Whether the owner is this machine as the same user: the data directory's id and the user,
// or, for an owner without an id, the host name and the user. A data directory without an id,
// or whose id cannot be read, holds no lease that names one.
bool isThisMachine(const RemoteSession& session, const remote::LeaseOwner& owner);

// Takes the instance's lease in this machine's name, since now, for seconds: Locked (naming
// its holder where the server tells it) when another holds it. A data directory's first lease
// keeps the id it names once the lease is held; an id that cannot be read or kept fails as
// LocalFile.
Result<Lease, SharedError> takeLease(const RemoteSession& session, std::string_view instance, int seconds);

}  // namespace lumoset
