/*
 * Carries out the workspace, browser and instance operations and answers each with a Dto.
 * Operations that touch the disk check names first, then the data directory, and only then read or
 * change anything, so the earliest obstacle decides the message. The current workspace is not kept
 * here: it is read from the shared application record on each call, and its browser settings come
 * from its own file. Small helpers turn the failure records of the lower layers into answer
 * values.
 */
#include "event_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "browser_type.h"
#include "conf.h"
#include "default_browser.h"
#include "platform/browser_lookup.h"
#include "platform/launch.h"
#include "util.h"

namespace lumoset {
namespace {

// Answers where an operation cannot do its work.
constexpr char kDataDirUnusable[] = "数据目录不可用";
constexpr char kListingFailed[] = "读取目录失败";
constexpr char kRecordUnreadable[] = "读取工作空间配置失败";
constexpr char kInvalidName[] = "名称不合法";
constexpr char kSaveFailed[] = "保存配置失败";

// Each of these belongs to a single operation, while the ones above are shared by several.
constexpr char kWorkspaceExists[] = "目录已存在";
constexpr char kWorkspaceNotCreated[] = "创建目录失败";
constexpr char kNoFileChosen[] = "选择文件失败";
constexpr char kInstanceExists[] = "实例已存在";
constexpr char kInstanceNotCreated[] = "创建实例失败";
constexpr char kNoBrowserPath[] = "请选择浏览器可执行路径";
constexpr char kNoExecutable[] = "可执行程序不存在";
constexpr char kUnsupportedType[] = "不支持的浏览器类型";
constexpr char kStartFailed[] = "启动浏览器失败";

// The error value of a failed step: the file-system step with its path when known, else the
// bare error number, else an error known only by its text.
Value errorValue(int err, const std::string& op, const std::string& path, const std::string& text) {
  // The number decides first. A failed open has both a number and a step and gives a PathError; an
  // invalid name has EINVAL but no step and gives a SystemError; a record that did not decode has
  // err 0 and gives a MessageError, even though its path is set.
  if (err != 0 && !op.empty()) return PathError{op, path, err};
  if (err != 0) return SystemError{err};
  return MessageError{text};
}

// Fits any failure record with the members err, op, path and error, which is why the result types
// of reads, writes, listings and changes can share it.
template <typename Failure>
Value errorValue(const Failure& f) {
  return errorValue(f.err, f.op, f.path, f.error);
}

// The answer of an operation that cannot do its work, logged as an error.
template <typename Failure>
Dto cannotAnswer(Context ctx, const char* msg, const Failure& f) {
  // The text goes to the log because a MessageError is written as {} in the answer and would not
  // show it.
  LogError(ctx, std::string(msg) + ": " + f.error);
  return failure(msg, errorValue(f));
}

// Whether anything is at the path, a dangling symbolic link included.
bool somethingAt(const std::string& path) {
  struct stat st {};
  // Every lstat failure counts as nothing there, a refused search permission included; the mkdir
  // that follows then reports the real error.
  return ::lstat(path.c_str(), &st) == 0;
}

// Creates the last element of path with 0777 (before the umask).
std::optional<PathError> makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return std::nullopt;
  return PathError{"mkdir", path, errno};
}

// The directory part of a path: everything before its last element, cleaned; "." when there
// is none.
std::string directoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // The cut keeps its slash so that "/chrome" passes "/" on and not an empty text, which stands
  // for no directory at all. "/opt/b/chrome" passes "/opt/b/", cleaned to "/opt/b".
  return cleanPath(slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash + 1));
}

// The last element of a path, trailing separators ignored; "/" for the root alone.
std::string lastElement(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") return path;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The error of a failed change of the current workspace's record, as an answer.
Dto changeFailure(Context ctx, const ChangeResult& change) {
  // Callers come here only with a status other than Ok; that case is listed to keep the switch
  // complete. An invalid name is answered without an error value and without a log line.
  switch (change.status) {
    case ChangeStatus::InvalidName:
      return failure(kInvalidName);
    case ChangeStatus::ReadFailed:
      return cannotAnswer(ctx, kRecordUnreadable, change);
    case ChangeStatus::WriteFailed:
      LogError(ctx, std::string(kSaveFailed) + ": " + change.error);
      return failure(kSaveFailed, errorValue(change));
    case ChangeStatus::Ok:
      break;
  }
  return success();
}

// The current workspace when it is a valid name.
std::optional<std::string> currentWorkspace() {
  // One copy is both checked and returned, so a change of workspace in between cannot slip in an
  // unchecked name.
  std::string current = appConfCopy().LastWorkspace;
  if (!isValidName(current)) return std::nullopt;
  return current;
}

}  // namespace

// ---- workspaces ----

Dto HomeEvent::ListWorkspace() {
  Listing listing = GetWorkspaceDirs();
  if (!listing.ok) {
    // The listing covers two steps, finding the data directory and reading below it; dataDirFailed
    // tells which one the message must name.
    return cannotAnswer(ctx, listing.dataDirFailed ? kDataDirUnusable : kListingFailed, listing);
  }
  return success(std::move(listing.names));
}

Dto HomeEvent::AddWorkspace(std::string name) {
  if (!isValidName(name)) return failure(kInvalidName);
  LogInfo(ctx, "创建工作空间: " + name);

  const DataDir dataDir = GetDataDir();
  if (!dataDir.ok) return cannotAnswer(ctx, kDataDirUnusable, dataDir);
  // The dereference relies on the isValidName check above, since childPath gives no value for a
  // name it refuses.
  const std::string path = *childPath(dataDir.path, name);
  // This look only gives the clearer message. If the path appears after it, mkdir fails and the
  // answer is kWorkspaceNotCreated, so an existing directory is never taken over, nor removed by
  // the clean-up below.
  if (somethingAt(path)) return failure(kWorkspaceExists);
  if (auto error = makeDirectory(path)) return failure(kWorkspaceNotCreated, *error);

  LogInfo(ctx, "创建工作空间成功: " + name);
  LogInfo(ctx, "创建默认配置文件: " + name);
  WorkspaceConf conf;
  conf.Workspace = name;
  // A failed look-up does not fail the operation: the record is then saved with empty browser path
  // and type, and StartInstance answers kNoBrowserPath until a path is chosen.
  const Dto found = GetDefaultBrowserPath();
  if (found.IsSuccess()) {
    if (const auto* browserPath = std::get_if<std::string>(&found.Data)) {
      conf.BrowserPath = *browserPath;
      conf.BrowserType = browserTypeFromPath(*browserPath);
    }
  }
  LogInfo(ctx, "默认配置: BrowserPath -> " + conf.BrowserPath + ", BrowserType -> " + conf.BrowserType +
                   ", Workspace -> " + conf.Workspace);

  const WriteResult written = WriteToFile(conf);
  if (!written.ok) {
    // A workspace without its record would be unusable: take back the directory just made.
    ::rmdir(path.c_str());
    LogError(ctx, std::string(kSaveFailed) + ": " + written.error);
    // The error was captured in written before the rmdir, so that call cannot replace it.
    return failure(kSaveFailed, errorValue(written));
  }
  return success();
}

Dto HomeEvent::GetCurrWorkspace() { return success(appConfCopy().LastWorkspace); }

Dto HomeEvent::SetCurrentWorkspace(std::string name) {
  if (!isValidName(name)) return failure(kInvalidName);
  const WriteResult written = SetWorkSpace(std::move(name));
  // A failed save is logged but still answered as success, because SetWorkSpace has already
  // changed the record in memory and the new name holds for this run.
  if (!written.ok) LogError(ctx, std::string(kSaveFailed) + ": " + written.error);
  // An empty text, not the null that success() without a value would give.
  return success(std::string());
}

Dto HomeEvent::LoadCurrWorkspaceConf() {
  const std::optional<std::string> current = currentWorkspace();
  if (!current) return failure(kInvalidName);
  // readWorkspaceConf looks up the data directory itself, but would have its failure answered as
  // kRecordUnreadable; asking first gives it its own message.
  const DataDir dataDir = GetDataDir();
  if (!dataDir.ok) return cannotAnswer(ctx, kDataDirUnusable, dataDir);
  WorkspaceRead read = readWorkspaceConf(*current);
  if (!read.ok) return cannotAnswer(ctx, kRecordUnreadable, read);
  return success(std::move(read.conf));
}

// ---- the browser ----

Dto HomeEvent::LoadBrowserConf() {
  const AppConf conf = appConfCopy();
  // Three sources are tried in order: the saved path, the default browser, then the user's choice
  // in a dialog. A saved path ends the search without checking that the file still exists.
  if (!conf.Path.empty()) return success(conf.Path);

  Dto answer = GetDefaultBrowserPath();
  if (!answer.IsSuccess()) answer = SelectPath("");
  if (!answer.IsSuccess()) return answer;

  if (const auto* path = std::get_if<std::string>(&answer.Data)) {
    // Saving makes the next call return at the top. After a dialog the path is stored twice:
    // SelectPath has put it into the workspace's record, and this puts it into the application's.
    const WriteResult written = SetPath(*path);
    if (!written.ok) LogError(ctx, std::string(kSaveFailed) + ": " + written.error);
  }
  return answer;
}

Dto HomeEvent::GetDefaultBrowserPath() {
  const std::unique_ptr<platform::BrowserLookup> lookup = platform::makeBrowserLookup();
  Dto answer = findDefaultBrowserPath(*lookup, std::cout);
  // This failure carries no error value, so it is recognised by its message.
  if (answer.Msg == kEmptyDefaultCommand) LogError(ctx, answer.Msg);
  return answer;
}

// The path given only presets the dialog; what gets saved and answered is the path chosen there.
// For "/opt/b/chrome" the dialog opens in "/opt/b" with "chrome" filled in.
Dto HomeEvent::SelectPath(std::string path) {
  OpenDialogRequest request;
  if (path.empty()) {
    request.defaultDirectory = ".";
  } else {
    request.defaultDirectory = directoryPart(path);
    request.defaultFilename = lastElement(path);
  }
  request.filters = {{"可执行程序", "*.exe"}};

  const DialogResult chosen = OpenFileDialog(ctx, request);
  if (!chosen.ok) return failure(kNoFileChosen, MessageError{chosen.error});

  if (!currentWorkspace()) return failure(kInvalidName);
  const DataDir dataDir = GetDataDir();
  if (!dataDir.ok) return cannotAnswer(ctx, kDataDirUnusable, dataDir);
  const ChangeResult change = SetBrowserPath(chosen.path);
  // InvalidName can still come up here despite the check above, because SetBrowserPath reads the
  // current workspace afresh.
  if (change.status != ChangeStatus::Ok) return changeFailure(ctx, change);
  return success(chosen.path);
}

Dto HomeEvent::ChangeBrowserType(std::string type) {
  if (!currentWorkspace()) return failure(kInvalidName);
  const DataDir dataDir = GetDataDir();
  if (!dataDir.ok) return cannotAnswer(ctx, kDataDirUnusable, dataDir);
  // The type is stored as given. StartInstance is where it is compared with the types it can
  // start.
  const ChangeResult change = SetBrowserType(std::move(type));
  if (change.status != ChangeStatus::Ok) return changeFailure(ctx, change);
  return success(std::string());
}

// ---- instances ----

Dto HomeEvent::ListInstance() {
  const std::optional<std::string> current = currentWorkspace();
  if (!current) return failure(kInvalidName);
  Listing listing = GetInstanceDirs(*current);
  if (!listing.ok) {
    return cannotAnswer(ctx, listing.dataDirFailed ? kDataDirUnusable : kListingFailed, listing);
  }
  return success(std::move(listing.names));
}

Dto HomeEvent::AddInstance(std::string name) {
  const std::optional<std::string> current = currentWorkspace();
  if (!current || !isValidName(name)) return failure(kInvalidName);
  const DataDir dataDir = GetDataDir();
  if (!dataDir.ok) return cannotAnswer(ctx, kDataDirUnusable, dataDir);

  const std::string path = *childPath(*childPath(dataDir.path, *current), name);
  if (somethingAt(path)) return failure(kInstanceExists);
  // Only the last element is created, so a current workspace whose directory is missing ends here
  // with mkdir's error.
  if (auto error = makeDirectory(path)) return failure(kInstanceNotCreated, *error);
  return success();
}

Dto HomeEvent::StartInstance(std::string name) {
  const std::optional<std::string> current = currentWorkspace();
  if (!current || !isValidName(name)) return failure(kInvalidName);
  const DataDir dataDir = GetDataDir();
  if (!dataDir.ok) return cannotAnswer(ctx, kDataDirUnusable, dataDir);
  const WorkspaceRead read = readWorkspaceConf(*current);
  if (!read.ok) return cannotAnswer(ctx, kRecordUnreadable, read);

  const WorkspaceConf& conf = read.conf;
  if (conf.BrowserPath.empty()) return failure(kNoBrowserPath);
  struct stat st {};
  // Only a missing file is answered here. Other stat failures, such as a refused permission, go on
  // to the launch, which reports its own error.
  if (::stat(conf.BrowserPath.c_str(), &st) != 0 && errno == ENOENT) return failure(kNoExecutable);

  // The profile directory is neither checked nor created: that is the browser's affair.
  const std::string instanceDir = *childPath(*childPath(dataDir.path, *current), name);
  std::vector<std::string> arguments;
  // The match is exact, so "Chrome" or an empty type is unsupported. The first two types take the
  // directory joined to the option as one argument, firefox takes option and directory as two; a
  // blank in the directory therefore splits neither form.
  if (conf.BrowserType == "chrome" || conf.BrowserType == "edge") {
    arguments = {"--user-data-dir=" + instanceDir};
  } else if (conf.BrowserType == "firefox") {
    arguments = {"--profile", instanceDir};
  } else {
    return failure(kUnsupportedType);
  }

  LogInfo(ctx, "浏览器路径: " + conf.BrowserPath + ", 启动参数: " + bracketList(arguments));
  const platform::LaunchResult started = platform::launchDetached(conf.BrowserPath, arguments);
  if (!started.ok) {
    LogError(ctx, std::string(kStartFailed) + ": " + started.errorText);
    // The launch result already holds a value an answer can carry, so errorValue is not needed.
    return failure(kStartFailed, started.error);
  }
  LogInfo(ctx, "启动浏览器成功");
  return success();
}

}  // namespace lumoset
