#pragma once
// A shared workspace's folder on a server, what each kind of server implements. The folder
// holds a folder per instance, `<instance>/` with its profile archive (profile.tar.zst, the
// portable format of an export) and its record (record.json), and `.trash/` what was deleted.
// An instance's lease is held by one at a time, under an owner text that names its holder, for a
// number of seconds unless renewed; the archive is replaced only while it is still the copy the
// replacing machine last had (a version tag the server gives each copy: an ETag), so that two
// machines never write over each other unseen.
//
// The public members are the same for every kind: they check what they are given (an instance's
// name is one element of the folder, a lease has a token), do what is common to every kind (the
// names a listing may show, the owner texts read as Lumoset's, the record's JSON and its damage,
// the trash's names), and call the protected *_impl members, which are all a kind implements.
// Every failure is a SharedError (sharing/shared_error.h), never a kind's own.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "sharing/instance_record.h"
#include "sharing/lease_owner.h"
#include "sharing/shared_error.h"

namespace lumoset {

inline constexpr char kServerTrashFolder[] = ".trash";

// Who goes to the folder, and how long its steps may take however slowly the server answers:
// a step of no file within request, a file's transfer within request and the time its bytes
// take at transferRate (a slow link that moves still gets through); a transfer that moves no
// byte for stall fails as timed out.
struct FolderAccount {
  std::string user;
  std::string password;  // goes only to the server, never into a file, a log line or an answer
  std::chrono::milliseconds request{60000};
  std::int64_t transferRate = 16 * 1024;  // bytes a second
  std::chrono::seconds stall{30};
};

// A lease held: the instance it is on and the token the server gave it (kept in sync.json).
struct Lease {
  std::string instance;
  std::string token;
};

// One instance of the folder: its name and the holders of Lumoset's leases on it.
struct ServerInstance {
  std::string name;
  std::vector<remote::LeaseOwner> holders;
};

// The instance's record on the server, as far as it can be taken: none when the server has
// none; damaged (with why, for the log) when the server has one that cannot be read (a number
// out of range, a member of the wrong kind, no JSON, too large). A damaged record is that
// instance's alone: the rest of the workspace goes on without it.
struct ServerRecord {
  std::optional<remote::InstanceRecord> record;
  std::optional<Error> damage;
};

// A copy of an archive on the server: its version tag, where the server gives one, and its bytes.
struct ArchiveCopy {
  std::optional<std::string> tag;
  std::int64_t length = 0;
};

// Called as bytes come in (their number, and the whole's, 0 while not known); false stops it.
using TransferProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// How a probe of the server failed: at reaching the folder, or at taking and letting go of a
// lease beside its instances.
enum class ProbeStep { Reach, Lease };
struct ProbeFailure {
  ProbeStep step;
  SharedError error;
};

// What a kind of server gives the common part: an entry of the folder as the server lists it
// (the name, and the owner texts of the leases on it), and a small file's text with the step
// that fetched it as the log names it.
struct FolderEntry {
  std::string name;
  std::vector<std::string> owners;
};
struct FetchedText {
  std::string text;
  std::string source;
};

class SharedFolder {
 public:
  virtual ~SharedFolder() = default;
  SharedFolder(const SharedFolder&) = delete;
  SharedFolder& operator=(const SharedFolder&) = delete;

  // The instances of the folder (the trash, hidden names and names an instance may not have
  // left out), each with the holders of Lumoset's leases on it.
  Result<std::vector<ServerInstance>, SharedError> listInstances() const;
  // The instance, nullopt when the folder has none of that name.
  Result<std::optional<ServerInstance>, SharedError> findInstance(std::string_view name) const;

  // Makes the instance's folder (fails when there is one); ensureInstance makes it only where
  // there is none.
  Result<void, SharedError> makeInstance(std::string_view name);
  Result<void, SharedError> ensureInstance(std::string_view name);
  // Renames the instance's folder, never over another (PreconditionFailed when the name is taken).
  Result<void, SharedError> renameInstance(std::string_view name, std::string_view newName);
  // Moves the instance's folder into the trash, as "<name>-<stamp>".
  Result<void, SharedError> trashInstance(std::string_view name);

  Result<ServerRecord, SharedError> readRecord(std::string_view name) const;
  Result<void, SharedError> writeRecord(const Lease& lease, const remote::InstanceRecord& record);

  // Brings the instance's archive down into target (replaced; nothing left there when it fails),
  // at most maxBytes of it (TooLarge past them).
  Result<ArchiveCopy, SharedError> downloadArchive(std::string_view name, const std::string& target,
                                                   std::int64_t maxBytes, const TransferProgress& progress) const;
  // Replaces the instance's archive with the file's bytes, under the lease, only while the
  // archive there is still the copy of that tag (none: while there is none): PreconditionFailed
  // when it is not, with nothing replaced. The copy as it now is on the server.
  Result<ArchiveCopy, SharedError> replaceArchive(const Lease& lease, const std::string& source,
                                                  const std::optional<std::string>& expectedTag);

  // Takes the instance's lease for seconds in the owner's name (Locked, naming the holder where
  // the server tells it, when another holds it); renews it for seconds more (LeaseLost when it
  // is not held any more, Locked when another took it since); lets it go.
  Result<Lease, SharedError> takeLease(std::string_view name, const remote::LeaseOwner& owner, int seconds);
  Result<void, SharedError> renewLease(const Lease& lease, int seconds);
  Result<void, SharedError> releaseLease(const Lease& lease);

  // Whether the folder is there and takes leases (NoLeases where it takes none), leaving nothing.
  Result<void, ProbeFailure> probe();

 protected:
  SharedFolder() = default;

  virtual Result<std::vector<FolderEntry>, SharedError> listInstances_impl() const = 0;
  virtual Result<std::optional<FolderEntry>, SharedError> findInstance_impl(std::string_view name) const = 0;
  virtual Result<void, SharedError> makeInstance_impl(std::string_view name) = 0;
  virtual Result<void, SharedError> renameInstance_impl(std::string_view name, std::string_view newName) = 0;
  virtual Result<void, SharedError> trashInstance_impl(std::string_view name, std::string_view trashedName) = 0;
  // The record's text, nullopt when there is none; TooLarge past limit bytes.
  virtual Result<std::optional<FetchedText>, SharedError> readRecord_impl(std::string_view name,
                                                                          std::size_t limit) const = 0;
  virtual Result<void, SharedError> writeRecord_impl(const Lease& lease, const std::string& text) = 0;
  virtual Result<ArchiveCopy, SharedError> downloadArchive_impl(std::string_view name, const std::string& target,
                                                                std::int64_t maxBytes,
                                                                const TransferProgress& progress) const = 0;
  virtual Result<ArchiveCopy, SharedError> replaceArchive_impl(const Lease& lease, const std::string& source,
                                                               const std::optional<std::string>& expectedTag) = 0;
  virtual Result<Lease, SharedError> takeLease_impl(std::string_view name, const std::string& owner, int seconds) = 0;
  virtual Result<void, SharedError> renewLease_impl(const Lease& lease, int seconds) = 0;
  virtual Result<void, SharedError> releaseLease_impl(const Lease& lease) = 0;
  virtual Result<void, ProbeFailure> probe_impl() = 0;
};

}  // namespace lumoset
