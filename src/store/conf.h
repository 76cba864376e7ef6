#pragma once
// conf.json (the application configuration, AppConf) and workspace.json (WorkspaceConf).
//
// conf.json lives in the working directory; appConf is the program's one AppConf record,
// loaded once by readConfig and changed only through SetPath and SetWorkSpace. Readers take a
// copy (appConfCopy) so they never see a half-changed record. Every file write goes to a
// temporary file in the same directory and is renamed over the old one, so a reader sees
// the old content or the new content, never a partial one.
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumoset {

struct AppConf {
  std::string Path;           // "Path"
  std::string LastWorkspace;  // "lastWorkspace"
};

struct WorkspaceConf {
  std::string BrowserPath;  // "browserPath"
  std::string BrowserType;  // "browserType"
  std::string Workspace;    // "workspace"
};

std::string toJson(const AppConf& conf);
std::string toJson(const WorkspaceConf& conf);

// ---- conf.json ----

// Loads conf.json from the working directory, creating it empty (0 bytes) when missing.
// Prints "创建conf.json" (when created), "读取配置文件成功" and "&{<Path> <LastWorkspace>}".
// Fails when the file can neither be created nor read.
Result<void> readConfig();

// Loads conf.json for a command run from the command line, which writes only its own output:
// as readConfig, but prints nothing, and a missing conf.json is an empty record, not created.
Result<void> readConfigForCommand();

// A copy of appConf taken under its lock.
AppConf appConfCopy();

// Set one field of appConf and rewrite conf.json. A failed write (its step: "open", "lock",
// "write", "rename", ... with conf.json's path) keeps the change in memory for this run; the
// caller is told so it can log it.
Result<void> SetPath(std::string path);
Result<void> SetWorkSpace(std::string name);

// ---- workspace.json ----

// Reads data/<name>/workspace.json; the empty name (no workspace chosen) reads the one directly
// inside the data directory. Every decoding failure fails the whole read. A failed
// file-system step gives its error ("stat", "open", "read"); a record that does not decode
// gives err 0, no step and the file's path; a name that is not valid err EINVAL.
Result<WorkspaceConf> readWorkspaceConf(std::string_view name);

// Writes the record into data/<conf.Workspace>/workspace.json (directly into the data
// directory when that member is empty), printing
// "写出配置文件: <path> -> [123 34 ...]" before the write.
Result<void> WriteToFile(const WorkspaceConf& conf);

enum class ChangeFailure {
  InvalidName,  // the current workspace's name is not a single path element
  ReadFailed,   // the current workspace's record cannot be read
  WriteFailed,  // the changed record could not be saved
};

// Read-change-write of the current workspace's own workspace.json (whatever its workspace
// member says), serialised against every other change of that file.
Result<void, ErrorOf<ChangeFailure>> SetBrowserPath(std::string path);
Result<void, ErrorOf<ChangeFailure>> SetBrowserType(std::string type);

// The record of a workspace, in its directory.
inline constexpr char kWorkspaceFile[] = "workspace.json";

// Writes a workspace record to the given workspace.json path, whole, renamed into place; the
// caller holds the change lock of that file.
Result<void> writeWorkspaceFile(const std::string& path, const WorkspaceConf& conf);

enum class RenameFailure {
  Exists,        // something is at the new name already: nothing changed
  NotRenamed,    // the directory could not be renamed: nothing changed
  RecordFailed,  // the record could not be rewritten: the directory was renamed back
};

// Renames the workspace directory data/<name> to data/<newName> in one step that never
// replaces anything, and makes the workspace member of its workspace.json the new name, all
// under that file's change lock. A record that cannot be read is left as it is.
Result<void, ErrorOf<RenameFailure>> renameWorkspace(std::string_view name, std::string_view newName);

}  // namespace lumoset
