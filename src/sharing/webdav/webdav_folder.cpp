/*
 * Carries out the operations of a shared folder as WebDAV requests. openWebDavFolder parses the
 * address and builds the folder object, which holds only the folder's URL and the account; a
 * lease's state travels in the Lease the caller keeps. Operations build their URLs from folder_
 * and a name, send one or more requests, and translate a DavError into a SharedError. Writes to
 * the record and the archive need a lease taken before, because they carry its token.
 */
#include "sharing/webdav/webdav_folder.h"

#include <algorithm>
#include <utility>

#include "platform/host.h"
#include "sharing/webdav/dav_client.h"

namespace lumoset::remote {
namespace {

// There is no default case, so a compiler that checks switches can point out a new DavFailure that
// has no counterpart here. The return after the switch covers a value outside the enumeration.
SharedFailure kindOf(DavFailure kind) {
  switch (kind) {
    case DavFailure::BadUrl: return SharedFailure::BadAddress;
    case DavFailure::HostUnknown: return SharedFailure::HostUnknown;
    case DavFailure::Refused: return SharedFailure::Refused;
    case DavFailure::Tls: return SharedFailure::Tls;
    case DavFailure::TimedOut: return SharedFailure::TimedOut;
    case DavFailure::CutShort: return SharedFailure::CutShort;
    case DavFailure::Cancelled: return SharedFailure::Cancelled;
    case DavFailure::CredentialsRefused: return SharedFailure::CredentialsRefused;
    case DavFailure::Missing: return SharedFailure::Missing;
    case DavFailure::Locked: return SharedFailure::Locked;
    case DavFailure::LockLost: return SharedFailure::LeaseLost;
    case DavFailure::PreconditionFailed: return SharedFailure::PreconditionFailed;
    case DavFailure::ServerError: return SharedFailure::ServerError;
    case DavFailure::BadAnswer: return SharedFailure::BadAnswer;
    case DavFailure::TooLarge: return SharedFailure::TooLarge;
    case DavFailure::LocalFile: return SharedFailure::LocalFile;
  }
  return SharedFailure::BadAnswer;
}

SharedError shared(DavError error) {
  return SharedError{kindOf(error.kind), std::move(error.error), error.status, std::move(error.lockHolder)};
}

// A request's failure as the seam's.
template <class T>
Failed<SharedError> failed(Result<T, DavError>&& result) {
  return fail(shared(std::move(result).error()));
}

std::vector<std::string> ownersOf(const DavResource& resource) {
  std::vector<std::string> owners;
  // A lock without owner text still adds an empty string, so the list is empty only when the
  // resource has no locks.
  for (const DavLock& lock : resource.locks) owners.push_back(lock.owner);
  return owners;
}

class WebDavFolder final : public SharedFolder {
 public:
  WebDavFolder(DavUrl folder, DavAccount account) : folder_(std::move(folder)), account_(std::move(account)) {}

 protected:
  Result<std::vector<FolderEntry>, SharedError> listInstances_impl() const override {
    auto resources = propfind(account_, folder_, DavDepth::One);
    if (!resources) return failed(std::move(resources));
    std::vector<FolderEntry> found;
    for (const DavResource& resource : *resources) {
      // A listing of depth one also reports the folder itself, which must not appear as an
      // instance of its own. Plain files are passed over too.
      if (!resource.isFolder || sameResource(resource.url, folder_)) continue;
      // Only a folder right inside the workspace's is one of its entries.
      if (!sameResource(parentUrl(resource.url), folder_)) continue;
      found.push_back(FolderEntry{lastName(resource.url), ownersOf(resource)});
    }
    return found;
  }

  Result<std::optional<FolderEntry>, SharedError> findInstance_impl(std::string_view name) const override {
    auto found = propfind(account_, instanceUrl(name), DavDepth::Zero);
    if (!found) {
      // A missing instance is an answer, not a failure: the result succeeds with an empty
      // optional.
      if (found.error().kind == DavFailure::Missing) return std::optional<FolderEntry>{};
      return failed(std::move(found));
    }
    // The entry carries the name that was asked for, not one derived from the URL in the answer.
    FolderEntry entry{std::string(name), {}};
    for (const DavResource& resource : *found) {
      for (std::string& owner : ownersOf(resource)) entry.owners.push_back(std::move(owner));
    }
    return std::optional<FolderEntry>(std::move(entry));
  }

  Result<void, SharedError> makeInstance_impl(std::string_view name) override {
    if (auto made = makeFolder(account_, instanceUrl(name)); !made) return failed(std::move(made));
    return {};
  }

  Result<void, SharedError> renameInstance_impl(std::string_view name, std::string_view newName) override {
    MoveConditions conditions;
    // If newName is already taken, the move fails instead of replacing that instance.
    conditions.overwrite = false;
    if (auto moved = moveResource(account_, instanceUrl(name), instanceUrl(newName), conditions); !moved) {
      return failed(std::move(moved));
    }
    return {};
  }

  Result<void, SharedError> trashInstance_impl(std::string_view name, std::string_view trashedName) override {
    const DavUrl trash = memberUrl(folder_, kServerTrashFolder, true);
    // Only a Missing answer leads to making the trash folder. Any other failure of this lookup is
    // not returned: the move below is tried all the same, and its outcome is what the caller gets.
    if (auto there = propfind(account_, trash, DavDepth::Zero); !there && there.error().kind == DavFailure::Missing) {
      if (auto made = makeFolder(account_, trash); !made) return failed(std::move(made));
    }
    if (auto moved = moveResource(account_, instanceUrl(name), memberUrl(trash, trashedName, true), {}); !moved) {
      return failed(std::move(moved));
    }
    return {};
  }

  Result<std::optional<FetchedText>, SharedError> readRecord_impl(std::string_view name,
                                                                  std::size_t limit) const override {
    const DavUrl url = memberOf(name, kInstanceRecordName);
    auto text = getText(account_, url, limit);
    if (!text) {
      // An instance without a record gives an empty optional, which the caller can tell from a
      // record whose text is empty.
      if (text.error().kind == DavFailure::Missing) return std::optional<FetchedText>{};
      return failed(std::move(text));
    }
    return std::optional<FetchedText>(FetchedText{std::move(text).value(), "GET " + urlText(url)});
  }

  Result<void, SharedError> writeRecord_impl(const Lease& lease, const std::string& text) override {
    // The lock reference names the instance's collection, where the lease was taken, while the
    // file written is a member of it.
    if (auto written = putText(account_, memberOf(lease.instance, kInstanceRecordName), text, lockOf(lease));
        !written) {
      return failed(std::move(written));
    }
    return {};
  }

  Result<ArchiveCopy, SharedError> downloadArchive_impl(std::string_view name, const std::string& target,
                                                        std::int64_t maxBytes,
                                                        const TransferProgress& progress) const override {
    auto got = getFile(
        account_, memberOf(name, kProfileArchiveName), target, maxBytes, [&progress](const platform::HttpProgress& p) {
          // Without a progress callback the answer is true. A negative total is raised to 0 before
          // the cast, since -1 would turn into 18446744073709551615.
          return !progress || progress(static_cast<std::uint64_t>(p.received),
                                       static_cast<std::uint64_t>(std::max<std::int64_t>(0, p.receiveTotal)));
        });
    if (!got) return failed(std::move(got));
    return ArchiveCopy{got->etag, got->length};
  }

  // The archive goes up under a name of this host's beside the one in place, and is moved over
  // it only while the lock is held and the copy there is still the one of the tag.
  Result<ArchiveCopy, SharedError> replaceArchive_impl(const Lease& lease, const std::string& source,
                                                       const std::optional<std::string>& expectedTag) override {
    // The host name in the upload's name keeps two machines from writing to the same file, and a
    // later attempt by this host reuses the name, so its leftovers do not pile up.
    const DavUrl upload =
        memberOf(lease.instance, std::string(kProfileArchiveName) + ".upload-" + encodeSegment(platform::hostName()));
    const DavUrl placed = memberOf(lease.instance, kProfileArchiveName);
    const auto put = putFile(account_, upload, source, lockOf(lease));
    if (!put) {
      SharedError error = shared(put.error());
      // Only the move tells whether the copy on the server is the one expected: a refused
      // upload of the new copy is a failure to send it, tried again.
      if (error.kind == SharedFailure::PreconditionFailed) error.kind = SharedFailure::ServerError;
      return fail(std::move(error));
    }
    MoveConditions conditions;
    conditions.lock = lockOf(lease);
    // With no expected tag the caller believes that no archive is there, so the move must not
    // overwrite one. With a tag it may, but only the copy that has this tag.
    conditions.overwrite = expectedTag.has_value();
    conditions.destinationEtag = expectedTag;
    // If-Match compares strongly: a weak ETag (a file written within the second) is left out.
    if (put->etag && !put->etag->starts_with("W/")) conditions.sourceEtag = put->etag;
    if (auto moved = moveResource(account_, upload, placed, conditions); !moved) {
      // After a refused condition the upload is of no more use and is removed; a failure to remove
      // it is ignored, so that the caller sees why the move failed. After other failures the
      // upload is left on the server.
      if (moved.error().kind == DavFailure::PreconditionFailed) {
        static_cast<void>(removeResource(account_, upload, lockOf(lease)));
      }
      return failed(std::move(moved));
    }
    // The tag is asked for anew under the final name, as the one from the PUT belongs to the
    // upload. If this lookup fails the archive is already in place, so the call still succeeds,
    // only without a tag.
    std::optional<std::string> etag;
    if (const auto facts = propfind(account_, placed, DavDepth::Zero); facts && !facts->empty()) {
      etag = facts->front().etag;
    }
    return ArchiveCopy{std::move(etag), put->length};
  }

  Result<Lease, SharedError> takeLease_impl(std::string_view name, const std::string& owner, int seconds) override {
    auto lock = takeLock(account_, instanceUrl(name), owner, seconds);
    if (!lock) return failed(std::move(lock));
    // The lease keeps the instance's name and the token; lockOf rebuilds the lock's URL from them
    // for renewing, releasing and writing.
    return Lease{std::string(name), std::move(lock->token)};
  }

  Result<void, SharedError> renewLease_impl(const Lease& lease, int seconds) override {
    if (auto renewed = refreshLock(account_, lockOf(lease), seconds); !renewed) return failed(std::move(renewed));
    return {};
  }

  Result<void, SharedError> releaseLease_impl(const Lease& lease) override {
    if (auto released = releaseLock(account_, lockOf(lease)); !released) return failed(std::move(released));
    return {};
  }

  // The folder is found, then a lock taken on a probe beside its instances and let go.
  Result<void, ProbeFailure> probe_impl() override {
    // Reaching the folder comes first, so that a wrong address or refused credentials are reported
    // as Reach and not taken for a server without locks.
    if (auto found = propfind(account_, folder_, DavDepth::Zero); !found) {
      return fail(ProbeFailure{ProbeStep::Reach, shared(std::move(found).error())});
    }
    // The host name keeps machines that probe at the same time from meeting each other's lock. The
    // lock is asked for 60 seconds only, in case its release never arrives.
    const DavUrl probe = memberUrl(folder_, ".lumoset-probe-" + encodeSegment(platform::hostName()), false);
    auto lock = takeLock(account_, probe, "lumoset probe", 60);
    if (!lock) {
      SharedError error = shared(std::move(lock).error());
      // A server without locking answers LOCK with a status it never should, or 405 or 501.
      if (error.kind == SharedFailure::BadAnswer || error.status == 405 || error.status == 501) {
        error.kind = SharedFailure::NoLeases;
      }
      return fail(ProbeFailure{ProbeStep::Lease, std::move(error)});
    }
    // The lock is released before the probe is removed, because the removal passes no lock token.
    // A failed release fails the probe, but a failed removal does not.
    if (auto released = releaseLock(account_, DavLockRef{probe, lock->token}); !released) {
      return fail(ProbeFailure{ProbeStep::Lease, shared(std::move(released).error())});
    }
    // A server may leave an empty resource where the lock was taken.
    static_cast<void>(removeResource(account_, probe));
    return {};
  }

 private:
  // The last argument is true for collections, such as an instance or the trash, and false for the
  // files inside them.
  DavUrl instanceUrl(std::string_view name) const { return memberUrl(folder_, name, true); }
  DavUrl memberOf(std::string_view name, std::string_view member) const {
    return memberUrl(instanceUrl(name), member, false);
  }
  // The URL follows from the name in the lease, so a lease refers to the instance under the name
  // it was taken with.
  DavLockRef lockOf(const Lease& lease) const { return DavLockRef{instanceUrl(lease.instance), lease.token}; }

  DavUrl folder_;  // its path ending in '/'
  DavAccount account_;
};

}  // namespace

std::optional<std::string> webDavAddress(std::string_view url) {
  const auto parsed = parseDavUrl(url);
  if (!parsed) return std::nullopt;
  return urlText(*parsed);
}

std::unique_ptr<SharedFolder> openWebDavFolder(std::string_view address, const FolderAccount& account) {
  auto folder = parseDavUrl(address);
  if (!folder) return nullptr;
  // Keeps the rule stated at folder_: "/dav/team" becomes "/dav/team/", and a path that already
  // ends in a slash is unchanged.
  if (!folder->path.ends_with('/')) folder->path += '/';
  DavAccount dav;
  dav.user = account.user;
  dav.password = account.password;
  dav.totalTimeout = account.request;
  dav.minTransferRate = account.transferRate;
  dav.lowSpeedTime = account.stall;
  return std::make_unique<WebDavFolder>(std::move(*folder), std::move(dav));
}

}  // namespace lumoset::remote
