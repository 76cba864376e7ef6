#include "store/conf.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "base/json.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "store/data_dir.h"
#include "store/names.h"

namespace lumoset {

namespace {

constexpr char kConfFile[] = "conf.json";

// The program's one configuration record and the lock every access to it takes.
AppConf appConf;
std::mutex appConfMutex;

void printLine(std::string line) {
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// "[123 34 ...]": each byte as its decimal value, separated by one blank.
std::string byteList(std::string_view bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  out.push_back(']');
  return out;
}

}  // namespace

Result<void> writeWorkspaceFile(const std::string& path, const WorkspaceConf& conf) {
  const std::string bytes = toJson(conf);
  printLine("写出配置文件: " + path + " -> " + byteList(bytes));
  Result<void> written = platform::replaceFile(path, bytes);
  if (!written) printLine(written.error().text);
  return written;
}

namespace {

// Changes one field of appConf and rewrites conf.json with the whole record. The file lock is
// held from the change to the end of the write, so the file always ends up holding the
// record as it is in memory.
Result<void> changeAppConf(std::string AppConf::*field, std::string value) {
  const Result<platform::ChangeLock> locked = platform::lockForChange(kConfFile);
  std::string bytes;
  {
    std::lock_guard guard(appConfMutex);
    appConf.*field = std::move(value);
    bytes = toJson(appConf);
  }
  // A change that cannot be saved still holds for the rest of this run.
  if (!locked) return fail(locked.error());
  return platform::replaceFile(kConfFile, bytes);
}

Result<void, ErrorOf<ChangeFailure>> changeWorkspace(std::string WorkspaceConf::*field, std::string value) {
  const std::string current = appConfCopy().LastWorkspace;
  if (!isValidWorkspaceOrNone(current)) return fail(ChangeFailure::InvalidName, invalidWorkspaceName(current));
  const Result<std::string> dataDir = GetDataDir();
  if (!dataDir) return fail(ChangeFailure::ReadFailed, dataDir.error());
  // The change goes back into the current workspace's own file, whatever its workspace
  // member says.
  const std::string path = platform::joinPath({*workspacePath(*dataDir, current), kWorkspaceFile});

  const Result<platform::ChangeLock> locked = platform::lockForChange(path);
  if (!locked) return fail(ChangeFailure::ReadFailed, locked.error());
  Result<WorkspaceConf> read = readWorkspaceConf(current);
  if (!read) return fail(ChangeFailure::ReadFailed, read.error());
  read.value().*field = std::move(value);
  if (Result<void> written = writeWorkspaceFile(path, *read); !written) {
    return fail(ChangeFailure::WriteFailed, std::move(written).error());
  }
  return {};
}

}  // namespace

std::string toJson(const AppConf& conf) {
  const json::Member members[] = {{"Path", conf.Path}, {"lastWorkspace", conf.LastWorkspace}};
  return json::stringObject(members);
}

std::string toJson(const WorkspaceConf& conf) {
  const json::Member members[] = {
      {"browserPath", conf.BrowserPath}, {"browserType", conf.BrowserType}, {"workspace", conf.Workspace}};
  return json::stringObject(members);
}

// ---- conf.json ----

namespace {

// Loads conf.json; a window's start creates it when missing and prints what it read, a
// command does neither.
Result<void> loadConfig(bool forWindow) {
  // Keeps another copy of the program in this directory from writing while we create and
  // read; without the lock the load goes on all the same.
  const Result<platform::ChangeLock> lock = platform::lockForChange(kConfFile);
  {
    std::lock_guard guard(appConfMutex);
    appConf = AppConf{};
  }

  Result<platform::OpenFile> created;  // held open until the load is done
  const Result<void> status = platform::statPath(kConfFile);
  if (!status && platform::isNotFound(status.error().err)) {
    if (!forWindow) return {};
    printLine("创建conf.json");
    created = platform::createEmptyFile(kConfFile);
    if (!created) return fail(created.error());
  }

  const Result<std::string> content = platform::readFile(kConfFile);
  if (!content) return fail(content.error());

  // A decoding failure is no failure here: whatever the reading rules did set is kept.
  AppConf loaded;
  const json::Field fields[] = {{"Path", &loaded.Path}, {"lastWorkspace", &loaded.LastWorkspace}};
  json::readRecord(*content, fields);
  {
    std::lock_guard guard(appConfMutex);
    appConf = loaded;
  }
  if (forWindow) {
    printLine("读取配置文件成功");
    printLine("&{" + loaded.Path + " " + loaded.LastWorkspace + "}");
  }
  return {};
}

}  // namespace

Result<void> readConfig() { return loadConfig(true); }

Result<void> readConfigForCommand() { return loadConfig(false); }

AppConf appConfCopy() {
  std::lock_guard guard(appConfMutex);
  return appConf;
}

Result<void> SetPath(std::string path) { return changeAppConf(&AppConf::Path, std::move(path)); }

Result<void> SetWorkSpace(std::string name) { return changeAppConf(&AppConf::LastWorkspace, std::move(name)); }

// ---- workspace.json ----

Result<WorkspaceConf> readWorkspaceConf(std::string_view name) {
  const Result<std::string> dataDir = GetDataDir();
  if (!dataDir) return fail(dataDir.error());
  const std::optional<std::string> dir = workspacePath(*dataDir, name);
  if (!dir) return fail(invalidWorkspaceName(name));
  // The directory only has to exist; when the name is a file, reading workspace.json fails.
  if (Result<void> status = platform::statPath(*dir); !status) return fail(std::move(status).error());

  const std::string path = platform::joinPath({*dir, kWorkspaceFile});
  const Result<std::string> content = platform::readFile(path);
  if (!content) return fail(content.error());

  WorkspaceConf conf;
  const json::Field fields[] = {
      {"browserPath", &conf.BrowserPath}, {"browserType", &conf.BrowserType}, {"workspace", &conf.Workspace}};
  const json::ReadResult decoded = json::readRecord(*content, fields);
  if (decoded.status != json::ReadStatus::Ok) {
    Error error;
    error.path = path;
    error.text = decoded.error;
    return fail(std::move(error));
  }
  return conf;
}

Result<void> WriteToFile(const WorkspaceConf& conf) {
  const Result<std::string> dataDir = GetDataDir();
  if (!dataDir) {
    printLine(dataDir.error().text);
    return fail(dataDir.error());
  }
  const std::optional<std::string> dir = workspacePath(*dataDir, conf.Workspace);
  if (!dir) {
    Error error = invalidWorkspaceName(conf.Workspace);
    printLine(error.text);
    return fail(std::move(error));
  }
  const std::string path = platform::joinPath({*dir, kWorkspaceFile});
  const Result<platform::ChangeLock> locked = platform::lockForChange(path);
  if (!locked) {
    printLine("写出配置文件: " + path + " -> " + byteList(toJson(conf)));
    printLine(locked.error().text);
    return fail(locked.error());
  }
  return writeWorkspaceFile(path, conf);
}

Result<void, ErrorOf<ChangeFailure>> SetBrowserPath(std::string path) {
  return changeWorkspace(&WorkspaceConf::BrowserPath, std::move(path));
}

Result<void, ErrorOf<ChangeFailure>> SetBrowserType(std::string type) {
  return changeWorkspace(&WorkspaceConf::BrowserType, std::move(type));
}

}  // namespace lumoset
