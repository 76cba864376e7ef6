#include "sharing/remote_sync.h"

#include <chrono>
#include <utility>
#include <variant>

#include "base/time_text.h"
#include "platform/host.h"
#include "service/answers.h"
#include "store/machine_id.h"
#include "store/names.h"

namespace lumoset {
namespace {

remote::LeaseOwner leaseOwnerNow(const RemoteSession& session, const std::string& id) {
  return remote::LeaseOwner{platform::hostName(), session.link.user, rfc3339Utc(std::chrono::system_clock::now()), id};
}

}  // namespace

remote::DavUrl instanceFolderUrl(const RemoteSession& session, std::string_view instance) {
  return remote::memberUrl(session.folder, instance, true);
}

remote::DavUrl instanceMemberUrl(const RemoteSession& session, std::string_view instance, std::string_view member) {
  return remote::memberUrl(instanceFolderUrl(session, instance), member, false);
}

bool isThisMachine(const RemoteSession& session, const remote::LeaseOwner& owner) {
  if (owner.user != session.link.user) return false;
  if (owner.id.empty()) return owner.host == platform::hostName();
  const Result<std::optional<std::string>> id = readMachineId(session.dataDir);
  return id && *id && **id == owner.id;
}

Result<ServerRecord, remote::DavError> readServerRecord(const RemoteSession& session, std::string_view instance) {
  const remote::DavUrl url = instanceMemberUrl(session, instance, remote::kInstanceRecordName);
  auto text = remote::getText(session.account, url, remote::kInstanceRecordMaxBytes);
  if (!text) {
    if (text.error().kind == remote::DavFailure::Missing) return ServerRecord{};
    if (text.error().kind == remote::DavFailure::TooLarge) return ServerRecord{std::nullopt, text.error().error};
    return fail(std::move(text).error());
  }
  Result<remote::InstanceRecord> record = remote::decodeInstanceRecord(*text);
  if (!record) {
    Error damage = record.error();
    damage.text = "GET " + remote::urlText(url) + ": " + record.error().text;
    return ServerRecord{std::nullopt, std::move(damage)};
  }
  return ServerRecord{std::move(record).value(), std::nullopt};
}

Result<std::vector<ServerInstance>, remote::DavError> listServerInstances(const RemoteSession& session) {
  auto resources = remote::propfind(session.account, session.folder, remote::DavDepth::One);
  if (!resources) return fail(std::move(resources).error());
  std::vector<ServerInstance> found;
  for (const remote::DavResource& resource : *resources) {
    if (!resource.isFolder || remote::sameResource(resource.url, session.folder)) continue;
    // Only a folder right inside the workspace's, of a name an instance may have, is one.
    if (!remote::sameResource(remote::parentUrl(resource.url), session.folder)) continue;
    ServerInstance one;
    one.name = remote::lastName(resource.url);
    if (!isValidName(one.name) || one.name.starts_with('.')) continue;
    for (const remote::DavLock& lock : resource.locks) {
      if (std::optional<remote::LeaseOwner> owner = remote::decodeLeaseOwner(lock.owner)) one.holder = std::move(owner);
    }
    found.push_back(std::move(one));
  }
  return found;
}

Result<void, remote::DavError> ensureInstanceFolder(const RemoteSession& session, std::string_view instance) {
  const remote::DavUrl folder = instanceFolderUrl(session, instance);
  auto there = remote::propfind(session.account, folder, remote::DavDepth::Zero);
  if (there) return {};
  if (there.error().kind != remote::DavFailure::Missing) return fail(std::move(there).error());
  return remote::makeFolder(session.account, folder);
}

Result<remote::DavLockRef, std::variant<remote::DavError, LeaseRefused>> takeLease(const RemoteSession& session,
                                                                                   std::string_view instance,
                                                                                   int seconds) {
  using Failure = std::variant<remote::DavError, LeaseRefused>;
  const remote::DavUrl folder = instanceFolderUrl(session, instance);
  const auto localFailure = [](Error error) {
    return fail(Failure(remote::DavError{remote::DavFailure::LocalFile, std::move(error), 0, ""}));
  };
  Result<std::optional<std::string>> kept = readMachineId(session.dataDir);
  if (!kept) return localFailure(std::move(kept).error());
  std::string id = *kept ? **kept : newMachineId();
  for (;;) {
    auto lock =
        remote::takeLock(session.account, folder, remote::encodeLeaseOwner(leaseOwnerNow(session, id)), seconds);
    if (!lock) {
      if (lock.error().kind == remote::DavFailure::Locked) {
        return fail(Failure(LeaseRefused{remote::decodeLeaseOwner(lock.error().lockHolder)}));
      }
      return fail(Failure(std::move(lock).error()));
    }
    const remote::DavLockRef held{folder, lock->token};
    if (*kept) return held;
    // The data directory's first lease: its id is kept now, or, where another program of this
    // data directory kept one meanwhile, the lease is taken again in that one's name.
    Result<std::string> made = keepMachineId(session.dataDir, id);
    if (made && *made == id) return held;
    static_cast<void>(remote::releaseLock(session.account, held));
    if (!made) return localFailure(std::move(made).error());
    id = std::move(made).value();
    kept = std::optional<std::string>(id);
  }
}

std::string leaseRefusalText(const LeaseRefused& refused) {
  if (refused.holder) return heldElsewhereText(refused.holder->host, refused.holder->user, refused.holder->since);
  return "实例已被其他程序锁定";
}

}  // namespace lumoset
