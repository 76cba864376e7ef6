/*
 * The checks and conversions shared by every kind of shared folder, placed in front of the _impl
 * methods that do the server's work. Names and leases are refused here before a request is made,
 * so an _impl gets only names that pass isValidName and leases with a token. Records and lease
 * owners are encoded on the way out and decoded on the way back, which keeps their text format out
 * of the _impl methods. Writing a record or replacing an archive needs the Lease that takeLease
 * returned; reading needs none.
 */
#include "sharing/shared_folder.h"

#include <utility>

#include "sharing/shared_names.h"
#include "store/names.h"

namespace lumoset {
namespace {

Failed<SharedError> badName(std::string_view name) {
  const std::string given(name);
  return fail(SharedError{SharedFailure::BadName, Error{0, "", given, "not a name of the shared folder: " + given}});
}

Failed<SharedError> notHeld(const Lease& lease) {
  return fail(
      SharedError{SharedFailure::LeaseLost, Error{0, "", lease.instance, "no lease held on " + lease.instance}});
}

// A lease names an instance of the folder and holds a token.
std::optional<Failed<SharedError>> refusedLease(const Lease& lease) {
  // The name is checked first, so a lease with both a bad name and no token is answered as
  // BadName. A token that has run out passes here, since only the server can tell.
  if (!isValidName(lease.instance)) return badName(lease.instance);
  if (lease.token.empty()) return notHeld(lease);
  return std::nullopt;
}

// The instance an entry is: the owner texts that are Lumoset's leases read as their holders.
ServerInstance instanceOf(FolderEntry entry) {
  ServerInstance instance{std::move(entry.name), {}};
  for (const std::string& owner : entry.owners) {
    // An owner text that does not decode belongs to another program's lock and is dropped, so
    // empty holders does not prove that the instance is unlocked.
    if (std::optional<remote::LeaseOwner> holder = remote::decodeLeaseOwner(owner)) {
      instance.holders.push_back(std::move(*holder));
    }
  }
  return instance;
}

}  // namespace

Result<std::vector<ServerInstance>, SharedError> SharedFolder::listInstances() const {
  auto entries = listInstances_impl();
  if (!entries) return fail(std::move(entries).error());
  std::vector<ServerInstance> found;
  for (FolderEntry& entry : *entries) {
    // The trash and hidden names are the folder's own; a name the name rule refuses is none.
    if (!isValidName(entry.name) || entry.name.starts_with('.')) continue;
    // The entry is moved from only after its name has been checked; instanceOf takes the name out
    // of it.
    found.push_back(instanceOf(std::move(entry)));
  }
  return found;
}

Result<std::optional<ServerInstance>, SharedError> SharedFolder::findInstance(std::string_view name) const {
  if (!isValidName(name)) return badName(name);
  auto entry = findInstance_impl(name);
  if (!entry) return fail(std::move(entry).error());
  // No such instance is a success with nullopt, kept apart from a request that failed.
  if (!*entry) return std::optional<ServerInstance>{};
  return std::optional<ServerInstance>(instanceOf(std::move(**entry)));
}

Result<void, SharedError> SharedFolder::makeInstance(std::string_view name) {
  if (!isValidName(name)) return badName(name);
  return makeInstance_impl(name);
}

// Succeeds when the instance is already there, where makeInstance leaves that case to the server.
// findInstance has checked the name, so makeInstance_impl can be called directly. The two steps
// are separate requests: if another machine makes the folder in between, the caller gets whatever
// makeInstance_impl answers.
Result<void, SharedError> SharedFolder::ensureInstance(std::string_view name) {
  auto there = findInstance(name);
  if (!there) return fail(std::move(there).error());
  if (*there) return {};
  return makeInstance_impl(name);
}

Result<void, SharedError> SharedFolder::renameInstance(std::string_view name, std::string_view newName) {
  // Both names are checked before anything moves, the old one first.
  if (!isValidName(name)) return badName(name);
  if (!isValidName(newName)) return badName(newName);
  return renameInstance_impl(name, newName);
}

Result<void, SharedError> SharedFolder::trashInstance(std::string_view name) {
  if (!isValidName(name)) return badName(name);
  // The stamp keeps apart instances of one name deleted at different times: "work" goes to the
  // trash as "work-" and the stamp.
  return trashInstance_impl(name, std::string(name) + "-" + nameStamp());
}

// Gives one of three successes: a record, damage, or neither when the server has no record. Only a
// request that failed is an error, so a caller listing many instances can go on past a damaged
// one.
Result<ServerRecord, SharedError> SharedFolder::readRecord(std::string_view name) const {
  if (!isValidName(name)) return badName(name);
  auto text = readRecord_impl(name, remote::kInstanceRecordMaxBytes);
  if (!text) {
    // A record over the size limit is damage to that instance and not a failure of the server.
    if (text.error().kind == SharedFailure::TooLarge) return ServerRecord{std::nullopt, text.error().error};
    return fail(std::move(text).error());
  }
  if (!*text) return ServerRecord{};
  Result<remote::InstanceRecord> record = remote::decodeInstanceRecord((*text)->text);
  if (!record) {
    Error damage = record.error();
    // The source goes in front of the decoder's text so that the log tells which record is
    // damaged.
    damage.text = (*text)->source + ": " + record.error().text;
    return ServerRecord{std::nullopt, std::move(damage)};
  }
  return ServerRecord{std::move(record).value(), std::nullopt};
}

Result<void, SharedError> SharedFolder::writeRecord(const Lease& lease, const remote::InstanceRecord& record) {
  if (auto refused = refusedLease(lease)) return std::move(*refused);
  return writeRecord_impl(lease, remote::encodeInstanceRecord(record));
}

Result<ArchiveCopy, SharedError> SharedFolder::downloadArchive(std::string_view name, const std::string& target,
                                                               std::int64_t maxBytes,
                                                               const TransferProgress& progress) const {
  if (!isValidName(name)) return badName(name);
  // The target path and the size limit are passed on unchecked; only the name is judged here.
  return downloadArchive_impl(name, target, maxBytes, progress);
}

Result<ArchiveCopy, SharedError> SharedFolder::replaceArchive(const Lease& lease, const std::string& source,
                                                              const std::optional<std::string>& expectedTag) {
  if (auto refused = refusedLease(lease)) return std::move(*refused);
  // The expected tag goes through as given. When the server's copy is no longer the expected one,
  // the failure kind is PreconditionFailed.
  return replaceArchive_impl(lease, source, expectedTag);
}

Result<Lease, SharedError> SharedFolder::takeLease(std::string_view name, const remote::LeaseOwner& owner,
                                                   int seconds) {
  if (!isValidName(name)) return badName(name);
  // The owner is sent as text that decodeLeaseOwner can read back, which is how other machines
  // learn who holds the instance.
  return takeLease_impl(name, remote::encodeLeaseOwner(owner), seconds);
}

Result<void, SharedError> SharedFolder::renewLease(const Lease& lease, int seconds) {
  if (auto refused = refusedLease(lease)) return std::move(*refused);
  return renewLease_impl(lease, seconds);
}

Result<void, SharedError> SharedFolder::releaseLease(const Lease& lease) {
  // A lease without a token is answered as LeaseLost with no request made, so releasing an empty
  // Lease is an error and not a silent success.
  if (auto refused = refusedLease(lease)) return std::move(*refused);
  return releaseLease_impl(lease);
}

Result<void, ProbeFailure> SharedFolder::probe() { return probe_impl(); }

}  // namespace lumoset
