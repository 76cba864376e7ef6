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

// Outcome of a file write; error is the system's text when ok is false. err is the system
// error number, op the failed step ("open", "write", "rename", ...) and path the file.
struct WriteResult {
  bool ok = true;
  int err = 0;
  std::string error;
  std::string op;
  std::string path;
};

// ---- conf.json ----

// Loads conf.json from the working directory, creating it empty (0 bytes) when missing.
// Prints "创建conf.json" (when created), "读取配置文件成功" and "&{<Path> <LastWorkspace>}".
// Returns false, with the reason in error, when the file can neither be created nor read.
bool readConfig(std::string& error);

// A copy of appConf taken under its lock.
AppConf appConfCopy();

// Set one field of appConf and rewrite conf.json. A failed write keeps the change in memory
// for this run; the caller is told so it can log it.
WriteResult SetPath(std::string path);
WriteResult SetWorkSpace(std::string name);

// ---- workspace.json ----

struct WorkspaceRead {
  bool ok = false;
  WorkspaceConf conf;
  std::string error;  // why the read failed
  // When a file-system step failed: its system error number, the step ("stat", "open",
  // "read") and the path. err is 0 when the content did not decode.
  int err = 0;
  std::string op;
  std::string path;
};

// Reads data/<name>/workspace.json. Every decoding failure fails the whole read.
WorkspaceRead readWorkspaceConf(std::string_view name);

// Writes the record into data/<conf.Workspace>/workspace.json, printing
// "写出配置文件: <path> -> [123 34 ...]" before the write.
WriteResult WriteToFile(const WorkspaceConf& conf);

enum class ChangeStatus {
  Ok,
  InvalidName,  // the current workspace's name is not a single path element
  ReadFailed,   // the current workspace's record cannot be read
  WriteFailed,  // the changed record could not be saved
};

struct ChangeResult {
  ChangeStatus status = ChangeStatus::Ok;
  std::string error;
  int err = 0;           // system error number of a failed file step; 0 for a decoding failure
  std::string op;        // that step ("stat", "open", "read", "write", "rename", ...)
  std::string path;      // the path it was given
};

// Read-change-write of the current workspace's own workspace.json (whatever its workspace
// member says), serialised against every other change of that file.
ChangeResult SetBrowserPath(std::string path);
ChangeResult SetBrowserType(std::string type);

}  // namespace lumoset
