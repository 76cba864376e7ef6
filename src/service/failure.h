#pragma once
// How an operation of a feature fails, as a value: the kind of failure (what a caller tells
// apart), the words the user reads, and the data its answer carries. The features answer
// Outcome<T>; the page's Dto is made of it at the edge (answerOf), so that the command line and
// the tests tell failures apart by kind, never by their words, and the page's bytes are those
// a Dto always had: {"code":1,"msg":<message>,"data":<data>}.
//
// The words of each kind are the answers' texts (service/answers.h), written there once; a
// failure whose words hold more than its kind's (the process that holds a profile, the machine
// that holds an instance, the reason a step failed) is made with its message composed by the
// text function that names it there.
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/result.h"
#include "service/dto.h"

namespace lumoset {

enum class Fault {
  DataDirUnusable,
  ListingFailed,
  RecordUnreadable,
  InvalidName,
  SaveFailed,
  WorkspaceExists,
  WorkspaceNotCreated,
  NoFileChosen,
  InstanceExists,
  InstanceNotCreated,
  NoBrowserPath,
  NoExecutable,
  UnsupportedType,
  TypeDisagreesWithPath,
  StartFailed,
  EmptyDefaultCommand,
  InstanceMissing,
  NotRunning,
  StillRunning,
  StopFailed,
  NoTrash,
  DeleteFailed,
  RenameFailed,
  Occupied,
  NewerProfile,
  SettingsUnreadable,
  SettingsNotSaved,
  UserJsNotWritten,
  ParallelStartsInvalid,
  StateUnreadable,
  InvalidSort,
  Cancelled,
  UnsupportedLink,
  NoLink,
  LinkRuleNotAdded,
  NoWorkspaceChosen,
  NoArchivePath,
  ExportFailed,
  ImportFailed,
  NotAnArchive,
  ArchiveTypeDiffers,
  ArchiveEntryRefused,
  ArchiveTooLarge,
  ArchiveTooMany,
  ArchiveArgsChanged,
  NotImportable,
  ProfileTypeDiffers,
  SourceBrowserRunning,
  ProfilesUnlisted,
  DefaultBrowserUnknown,
  DefaultBrowserNotSet,
  NoAutomation,
  NoDebugAddress,
  ShortcutFailed,
  WorkspaceMissing,
  WorkspaceRunning,
  WorkspaceNotRenamed,
  WorkspaceNotDeleted,
  LinkRulesUnreadable,
  LinkRulesNotSaved,
  InvalidLinkHost,
  RemoteUrlInvalid,
  RemoteUserMissing,
  RemoteNotSaved,
  RemoteUnreadable,
  NoSecretStore,
  SecretNotSaved,
  RemotePasswordDropped,
  RemoteNotLinked,
  NoRemotePassword,
  RemoteUnreachable,
  RemoteCredentialsRefused,
  RemoteFolderMissing,
  RemoteNoLocking,
  RemoteFailed,
  SyncStateUnreadable,
  DownloadFailed,
  RemoteNameExists,
  SupervisorNotStarted,
  SharedUnavailable,
  ServerRecordDamaged,
  RemoteTooLarge,
  LocalFileFailed,
  VersionAtLimit,
  StateNotSaved,
  // Failures whose words are always composed (answers.h names each one's text function).
  HeldElsewhere,
  EndedAtOnce,
  NoDiskSpace,
  KeyUnopened,
  IdUnreadable,
  CommandUnreadable,
  // Launch settings a save or a start refuses, in the words of checkSettings (browser/).
  SettingsRefused,
};

struct Failure {
  Fault kind;
  std::string message;
  Value data;
};

template <class T>
using Outcome = Result<T, Failure>;

// The words of a kind as the answers give them, when the kind has words of its own ("" for the
// composed ones).
std::string_view faultText(Fault kind);

// `return refuse(Fault::InvalidName);`: a failure in its kind's own words.
Failed<Failure> refuse(Fault kind, Value data = {});
// A failure of that kind in words composed for it ("实例被其他程序占用（进程 12）").
Failed<Failure> refuseSaying(Fault kind, std::string message, Value data = {});
// A text given to refuse is either the answer's words (refuseSaying) or its data (Value(text)):
// said which, never guessed.
Failed<Failure> refuse(Fault kind, std::string text) = delete;
Failed<Failure> refuse(Fault kind, const char* text) = delete;

// The page's answer of a failure, and of an outcome: its value as the answer's data (nothing
// for Outcome<void>; a record through its to_json, which needs <nlohmann/json.hpp> where it is
// called), or the failure.
Dto answerOf(const Failure& failure);
Dto answerOf(Failure&& failure);
inline Dto answerOf(const Outcome<void>& outcome) { return outcome ? success() : answerOf(outcome.error()); }
inline Dto answerOf(Outcome<void>&& outcome) { return outcome ? success() : answerOf(std::move(outcome).error()); }
template <class T>
requires(!std::is_void_v<T>) Dto answerOf(Outcome<T>&& outcome) {
  if (!outcome) return answerOf(std::move(outcome).error());
  if constexpr (std::is_same_v<T, Value>) {
    return success(std::move(outcome).value());
  } else if constexpr (std::is_constructible_v<Value, T&&>) {
    return success(Value(std::move(outcome).value()));
  } else {
    return success(jsonData(std::move(outcome).value()));
  }
}

}  // namespace lumoset
