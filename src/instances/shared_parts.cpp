#include "instances/shared_parts.h"

#include <array>
#include <utility>

#include "service/answers.h"
#include "sharing/shared_instance.h"

namespace lumoset {
namespace {

// The kinds of the shared workspace's refusals that have words of their own.
constexpr std::array kSharedRefusals{
    Fault::SharedUnavailable,   Fault::RemoteUnreachable,   Fault::RemoteCredentialsRefused, Fault::RemoteFolderMissing,
    Fault::RemoteNoLocking,     Fault::RemoteFailed,        Fault::NoRemotePassword,         Fault::RemoteNameExists,
    Fault::ServerRecordDamaged, Fault::SyncStateUnreadable, Fault::DownloadFailed,           Fault::NotAnArchive,
    Fault::ArchiveTypeDiffers,  Fault::RecordUnreadable,    Fault::RemoteTooLarge,           Fault::LocalFileFailed,
    Fault::VersionAtLimit,      Fault::RemoteUnreadable,
};

// A refusal of the shared workspace's, which answers it as the page's answer: its words and data
// as they are, of the kind whose words they are; words composed for it name the machine that
// holds the instance (HeldElsewhere), or else a step that failed with its reason (RemoteFailed).
Failure refusalOf(Dto answer) {
  Fault kind = Fault::RemoteFailed;
  if (answer.Msg.starts_with(kHeldElsewherePrefix)) {
    kind = Fault::HeldElsewhere;
  } else {
    for (const Fault refusal : kSharedRefusals) {
      if (answer.Msg == faultText(refusal)) kind = refusal;
    }
  }
  return Failure{kind, std::move(answer.Msg), std::move(answer.Data)};
}

Outcome<void> agreed(std::optional<Dto> refused) {
  if (refused) return fail(refusalOf(std::move(*refused)));
  return {};
}

}  // namespace

Outcome<void> sharedAdding(Session& session, const InstanceTarget& target) {
  return agreed(sharedAdd(session, target));
}

Outcome<void> sharedRenaming(Session& session, const InstanceTarget& target, const std::string& newName) {
  return agreed(sharedRename(session, target, newName));
}

void sharedRenamed(Session& session, const InstanceTarget& target, const std::string& newName) {
  followSharedRename(session, target, newName);
}

Outcome<void> sharedDeleting(Session& session, const InstanceTarget& target) {
  return agreed(sharedDelete(session, target));
}

Outcome<InstanceHooks::AfterLaunch> sharedStarting(Session& session, const InstanceTarget& target) {
  Result<SharedStart, Dto> prepared = prepareSharedStart(session, target);
  if (!prepared) return fail(refusalOf(std::move(prepared).error()));
  return InstanceHooks::AfterLaunch(
      [&session, target, start = *prepared](int pid) { finishSharedStart(session, target, start, pid); });
}

std::optional<std::string> sharedIncomingVersion(Session& session, const InstanceTarget& target) {
  return sharedProfileVersion(session, target);
}

bool sharedElsewhere(Session& session, const InstanceTarget& target) { return onServerOnly(session.ctx, target); }

}  // namespace lumoset
