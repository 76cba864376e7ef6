#include "service/failure.h"

#include "service/answers.h"

namespace lumoset {

std::string_view faultText(Fault kind) {
  switch (kind) {
    case Fault::DataDirUnusable: return kDataDirUnusable;
    case Fault::ListingFailed: return kListingFailed;
    case Fault::RecordUnreadable: return kRecordUnreadable;
    case Fault::InvalidName: return kInvalidName;
    case Fault::SaveFailed: return kSaveFailed;
    case Fault::WorkspaceExists: return kWorkspaceExists;
    case Fault::WorkspaceNotCreated: return kWorkspaceNotCreated;
    case Fault::NoFileChosen: return kNoFileChosen;
    case Fault::InstanceExists: return kInstanceExists;
    case Fault::InstanceNotCreated: return kInstanceNotCreated;
    case Fault::NoBrowserPath: return kNoBrowserPath;
    case Fault::NoExecutable: return kNoExecutable;
    case Fault::UnsupportedType: return kUnsupportedType;
    case Fault::TypeDisagreesWithPath: return kTypeDisagreesWithPath;
    case Fault::StartFailed: return kStartFailed;
    case Fault::EmptyDefaultCommand: return kEmptyDefaultCommand;
    case Fault::InstanceMissing: return kInstanceMissing;
    case Fault::NotRunning: return kNotRunning;
    case Fault::StillRunning: return kStillRunning;
    case Fault::StopFailed: return kStopFailed;
    case Fault::NoTrash: return kNoTrash;
    case Fault::DeleteFailed: return kDeleteFailed;
    case Fault::RenameFailed: return kRenameFailed;
    case Fault::Occupied: return kOccupied;
    case Fault::NewerProfile: return kNewerProfile;
    case Fault::SettingsUnreadable: return kSettingsUnreadable;
    case Fault::SettingsNotSaved: return kSettingsNotSaved;
    case Fault::UserJsNotWritten: return kUserJsNotWritten;
    case Fault::ParallelStartsInvalid: return kParallelStartsInvalid;
    case Fault::StateUnreadable: return kStateUnreadable;
    case Fault::InvalidSort: return kInvalidSort;
    case Fault::Cancelled: return kCancelled;
    case Fault::UnsupportedLink: return kUnsupportedLink;
    case Fault::NoLink: return kNoLink;
    case Fault::LinkRuleNotAdded: return kLinkRuleNotAdded;
    case Fault::NoWorkspaceChosen: return kNoWorkspaceChosen;
    case Fault::NoArchivePath: return kNoArchivePath;
    case Fault::ExportFailed: return kExportFailed;
    case Fault::ImportFailed: return kImportFailed;
    case Fault::NotAnArchive: return kNotAnArchive;
    case Fault::ArchiveTypeDiffers: return kArchiveTypeDiffers;
    case Fault::ArchiveEntryRefused: return kArchiveEntryRefused;
    case Fault::ArchiveTooLarge: return kArchiveTooLarge;
    case Fault::ArchiveTooMany: return kArchiveTooMany;
    case Fault::ArchiveArgsChanged: return kArchiveArgsChanged;
    case Fault::NotImportable: return kNotImportable;
    case Fault::ProfileTypeDiffers: return kProfileTypeDiffers;
    case Fault::SourceBrowserRunning: return kSourceBrowserRunning;
    case Fault::ProfilesUnlisted: return kProfilesUnlisted;
    case Fault::DefaultBrowserUnknown: return kDefaultBrowserUnknown;
    case Fault::DefaultBrowserNotSet: return kDefaultBrowserNotSet;
    case Fault::NoAutomation: return kNoAutomation;
    case Fault::NoDebugAddress: return kNoDebugAddress;
    case Fault::ShortcutFailed: return kShortcutFailed;
    case Fault::WorkspaceMissing: return kWorkspaceMissing;
    case Fault::WorkspaceRunning: return kWorkspaceRunning;
    case Fault::WorkspaceNotRenamed: return kWorkspaceNotRenamed;
    case Fault::WorkspaceNotDeleted: return kWorkspaceNotDeleted;
    case Fault::LinkRulesUnreadable: return kLinkRulesUnreadable;
    case Fault::LinkRulesNotSaved: return kLinkRulesNotSaved;
    case Fault::InvalidLinkHost: return kInvalidLinkHost;
    case Fault::RemoteUrlInvalid: return kRemoteUrlInvalid;
    case Fault::RemoteUserMissing: return kRemoteUserMissing;
    case Fault::RemoteNotSaved: return kRemoteNotSaved;
    case Fault::RemoteUnreadable: return kRemoteUnreadable;
    case Fault::NoSecretStore: return kNoSecretStore;
    case Fault::SecretNotSaved: return kSecretNotSaved;
    case Fault::RemotePasswordDropped: return kRemotePasswordDropped;
    case Fault::RemoteNotLinked: return kRemoteNotLinked;
    case Fault::NoRemotePassword: return kNoRemotePassword;
    case Fault::RemoteUnreachable: return kRemoteUnreachable;
    case Fault::RemoteCredentialsRefused: return kRemoteCredentialsRefused;
    case Fault::RemoteFolderMissing: return kRemoteFolderMissing;
    case Fault::RemoteNoLocking: return kRemoteNoLocking;
    case Fault::RemoteFailed: return kRemoteFailed;
    case Fault::SyncStateUnreadable: return kSyncStateUnreadable;
    case Fault::DownloadFailed: return kDownloadFailed;
    case Fault::RemoteNameExists: return kRemoteNameExists;
    case Fault::SupervisorNotStarted: return kSupervisorNotStarted;
    case Fault::SharedUnavailable: return kSharedUnavailable;
    case Fault::ServerRecordDamaged: return kServerRecordDamaged;
    case Fault::RemoteTooLarge: return kRemoteTooLarge;
    case Fault::LocalFileFailed: return kLocalFileFailed;
    case Fault::VersionAtLimit: return kVersionAtLimit;
    case Fault::StateNotSaved: return kStateNotSaved;
    case Fault::HeldElsewhere:
    case Fault::EndedAtOnce:
    case Fault::NoDiskSpace:
    case Fault::KeyUnopened:
    case Fault::IdUnreadable:
    case Fault::CommandUnreadable:
    case Fault::SettingsRefused: return {};
  }
  return {};
}

Failed<Failure> refuse(Fault kind, Value data) {
  return fail(Failure{kind, std::string(faultText(kind)), std::move(data)});
}

Failed<Failure> refuseSaying(Fault kind, std::string message, Value data) {
  return fail(Failure{kind, std::move(message), std::move(data)});
}

Dto answerOf(const Failure& failure) { return lumoset::failure(failure.message, failure.data); }

Dto answerOf(Failure&& failure) { return lumoset::failure(std::move(failure.message), std::move(failure.data)); }

}  // namespace lumoset
