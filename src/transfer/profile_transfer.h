#pragma once
// Profiles that move: an instance exported to one archive file, an instance made from such an
// archive, and a copy of an instance, all through the same archive code (platform/tree_archive.h)
// with the same list of what stays behind (browser/profile_files.h). The operations of the
// page's ExportInstance, ImportInstance, InspectArchive, ImportInstanceWithArgs and
// DuplicateInstance (home/home_event.h tells what each does and answers).
//
// An archive is data: its remark, start pages and proxy (each as a save checks it) are kept,
// the options it would give the browser's process (extra arguments, automation) only where
// the user agreed to exactly those (browser/outside_settings.h). A copy keeps its instance's
// own.
#include <string>
#include <vector>

#include "service/failure.h"
#include "transfer/transfer_progress.h"

namespace lumoset {

struct Session;
struct InstanceTarget;

// The options an archive would give the browser's process, as a start would pass them ([] for
// none), and its browser type: {"browserType","arguments"}, what the user is shown before an
// import keeps them.
struct ArchiveOptionsShown {
  std::string browserType;
  std::vector<std::string> arguments;
};

template <class Json>
void to_json(Json& out, const ArchiveOptionsShown& shown) {
  out = Json::object();
  out["browserType"] = shown.browserType;
  out["arguments"] = shown.arguments;
}

// Writes the stopped instance's archive to path (a relative one against the working
// directory): StillRunning or Occupied while a process holds it; NoArchivePath for an empty
// path.
Outcome<LinksLeftOut> exportInstance(Session& session, const std::string& name, const std::string& path);

// A new instance of the workspace made from the archive at path, the archive's options for the
// browser's process dropped (and logged).
Outcome<void> importInstance(Session& session, const std::string& path, const std::string& name);

// The archive's browser type and its options for the browser's process, read from its manifest
// alone.
Outcome<ArchiveOptionsShown> inspectArchive(const Session& session, const std::string& path);

// importInstance, keeping the archive's options once they are exactly args
// (ArchiveArgsChanged, nothing made, when the archive now holds others).
Outcome<void> importInstanceWithArgs(Session& session, const std::string& path, const std::string& name,
                                     std::vector<std::string> args);

// A copy of the stopped instance under newName, through an archive of its own beside the
// workspace's instances, gone afterwards.
Outcome<LinksLeftOut> duplicateInstance(Session& session, const std::string& name, const std::string& newName);

// Writes the stopped instance's archive to path (its profile without caches, crash reports and
// locks, after a manifest with its browser type, version and own settings), whole or not at
// all, telling its progress as `action`.
Outcome<LinksLeftOut> exportInstanceArchive(Session& session, const InstanceTarget& target, const std::string& path,
                                            const std::string& action);

}  // namespace lumoset
