#include "sharing/shared_lease.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "base/time_text.h"
#include "platform/host.h"
#include "store/machine_id.h"

namespace lumoset {
namespace {

remote::LeaseOwner leaseOwnerNow(const RemoteSession& session, const std::string& id) {
  return remote::LeaseOwner{platform::hostName(), session.link.user, rfc3339Utc(std::chrono::system_clock::now()), id};
}

Failed<SharedError> localFailure(Error error) { return fail(SharedError{SharedFailure::LocalFile, std::move(error)}); }

}  // namespace

bool isThisMachine(const RemoteSession& session, const remote::LeaseOwner& owner) {
  if (owner.user != session.link.user) return false;
  if (owner.id.empty()) return owner.host == platform::hostName();
  const Result<std::optional<std::string>> id = readMachineId(session.dataDir);
  return id && *id && **id == owner.id;
}

Result<Lease, SharedError> takeLease(const RemoteSession& session, std::string_view instance, int seconds) {
  Result<std::optional<std::string>> kept = readMachineId(session.dataDir);
  if (!kept) return localFailure(std::move(kept).error());
  std::string id = *kept ? **kept : newMachineId();
  for (;;) {
    auto lease = session.folder->takeLease(instance, leaseOwnerNow(session, id), seconds);
    if (!lease || *kept) return lease;
    // The data directory's first lease: its id is kept now, or, where another program of this
    // data directory kept one meanwhile, the lease is taken again in that one's name.
    Result<std::string> made = keepMachineId(session.dataDir, id);
    if (made && *made == id) return lease;
    static_cast<void>(session.folder->releaseLease(*lease));
    if (!made) return localFailure(std::move(made).error());
    id = std::move(made).value();
    kept = std::optional<std::string>(id);
  }
}

}  // namespace lumoset
