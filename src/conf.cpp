#include "conf.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "json.h"
#include "platform/files.h"
#include "util.h"

namespace lumoset {

namespace {

constexpr char kConfFile[] = "conf.json";
constexpr char kWorkspaceFile[] = "workspace.json";

// The program's one configuration record and the lock every access to it takes.
AppConf appConf;
std::mutex appConfMutex;

void printLine(std::string line) {
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

WriteResult toWriteResult(const platform::FileResult& file) {
  WriteResult result;
  result.ok = file.ok;
  result.err = file.err;
  result.error = file.error;
  result.op = file.op;
  result.path = file.path;
  return result;
}

WriteResult invalidName(std::string_view name) {
  WriteResult result;
  result.ok = false;
  result.err = EINVAL;
  result.error = "invalid workspace name '" + std::string(name) + "'";
  return result;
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

// Writes a workspace record to the given workspace.json path; the caller holds the lock of
// its directory.
WriteResult writeWorkspaceFile(const std::string& path, const WorkspaceConf& conf) {
  const std::string bytes = toJson(conf);
  printLine("写出配置文件: " + path + " -> " + byteList(bytes));
  const platform::FileResult written = platform::replaceFile(path, bytes);
  if (!written.ok) printLine(written.error);
  return toWriteResult(written);
}

// Changes one field of appConf and rewrites conf.json with the whole record. The file lock is
// held from the change to the end of the write, so the file always ends up holding the
// record as it is in memory.
WriteResult changeAppConf(std::string AppConf::*field, std::string value) {
  platform::ChangeLock lock;
  const platform::FileResult locked = platform::lockForChange(kConfFile, lock);
  std::string bytes;
  {
    std::lock_guard guard(appConfMutex);
    appConf.*field = std::move(value);
    bytes = toJson(appConf);
  }
  // A change that cannot be saved still holds for the rest of this run.
  if (!locked.ok) return toWriteResult(locked);
  return toWriteResult(platform::replaceFile(kConfFile, bytes));
}

ChangeResult changeWorkspace(std::string WorkspaceConf::*field, std::string value) {
  ChangeResult result;
  const auto fail = [&](ChangeStatus status, const auto& source) {
    result.status = status;
    result.error = source.error;
    result.err = source.err;
    result.op = source.op;
    result.path = source.path;
    return result;
  };

  const std::string current = appConfCopy().LastWorkspace;
  if (!isValidName(current)) {
    result.status = ChangeStatus::InvalidName;
    result.err = EINVAL;
    result.error = "invalid workspace name '" + current + "'";
    return result;
  }
  const DataDir dataDir = GetDataDir();
  if (!dataDir.ok) return fail(ChangeStatus::ReadFailed, dataDir);
  // The change goes back into the current workspace's own file, whatever its workspace
  // member says.
  const std::string path = joinPath({*childPath(dataDir.path, current), kWorkspaceFile});

  platform::ChangeLock lock;
  const platform::FileResult locked = platform::lockForChange(path, lock);
  if (!locked.ok) return fail(ChangeStatus::ReadFailed, locked);
  WorkspaceRead read = readWorkspaceConf(current);
  if (!read.ok) return fail(ChangeStatus::ReadFailed, read);
  read.conf.*field = std::move(value);
  const WriteResult written = writeWorkspaceFile(path, read.conf);
  if (!written.ok) return fail(ChangeStatus::WriteFailed, written);
  return result;
}

}  // namespace

std::string toJson(const AppConf& conf) {
  const json::Member members[] = {{"Path", conf.Path}, {"lastWorkspace", conf.LastWorkspace}};
  return json::stringObject(members);
}

std::string toJson(const WorkspaceConf& conf) {
  const json::Member members[] = {{"browserPath", conf.BrowserPath},
                                  {"browserType", conf.BrowserType},
                                  {"workspace", conf.Workspace}};
  return json::stringObject(members);
}

// ---- conf.json ----

bool readConfig(std::string& error) {
  // Keeps another copy of the program in this directory from writing while we create and
  // read; without the lock the load goes on all the same.
  platform::ChangeLock lock;
  platform::lockForChange(kConfFile, lock);
  {
    std::lock_guard guard(appConfMutex);
    appConf = AppConf{};
  }

  platform::OpenFile created;  // held open until the load is done
  const platform::FileResult status = platform::statPath(kConfFile);
  if (!status.ok && platform::isNotFound(status.err)) {
    printLine("创建conf.json");
    const platform::FileResult create = platform::createEmptyFile(kConfFile, created);
    if (!create.ok) {
      error = create.error;
      return false;
    }
  }

  std::string content;
  const platform::FileResult read = platform::readFile(kConfFile, content);
  if (!read.ok) {
    error = read.error;
    return false;
  }

  // A decoding failure is no failure here: whatever the reading rules did set is kept.
  AppConf loaded;
  const json::Field fields[] = {{"Path", &loaded.Path}, {"lastWorkspace", &loaded.LastWorkspace}};
  json::readRecord(content, fields);
  {
    std::lock_guard guard(appConfMutex);
    appConf = loaded;
  }
  printLine("读取配置文件成功");
  printLine("&{" + loaded.Path + " " + loaded.LastWorkspace + "}");
  return true;
}

AppConf appConfCopy() {
  std::lock_guard guard(appConfMutex);
  return appConf;
}

WriteResult SetPath(std::string path) { return changeAppConf(&AppConf::Path, std::move(path)); }

WriteResult SetWorkSpace(std::string name) {
  return changeAppConf(&AppConf::LastWorkspace, std::move(name));
}

// ---- workspace.json ----

WorkspaceRead readWorkspaceConf(std::string_view name) {
  WorkspaceRead result;
  const auto fail = [&](const auto& source) {
    result.error = source.error;
    result.err = source.err;
    result.op = source.op;
    result.path = source.path;
    return result;
  };

  const DataDir dataDir = GetDataDir();
  if (!dataDir.ok) return fail(dataDir);
  const std::optional<std::string> dir = childPath(dataDir.path, name);
  if (!dir) return fail(invalidName(name));
  // The directory only has to exist; when the name is a file, reading workspace.json fails.
  const platform::FileResult status = platform::statPath(*dir);
  if (!status.ok) return fail(status);

  std::string content;
  const platform::FileResult read = platform::readFile(joinPath({*dir, kWorkspaceFile}), content);
  if (!read.ok) return fail(read);

  WorkspaceConf conf;
  const json::Field fields[] = {{"browserPath", &conf.BrowserPath},
                                {"browserType", &conf.BrowserType},
                                {"workspace", &conf.Workspace}};
  const json::ReadResult decoded = json::readRecord(content, fields);
  if (decoded.status != json::ReadStatus::Ok) {
    result.error = decoded.error;
    result.path = joinPath({*dir, kWorkspaceFile});
    return result;
  }
  result.ok = true;
  result.conf = std::move(conf);
  return result;
}

WriteResult WriteToFile(const WorkspaceConf& conf) {
  const DataDir dataDir = GetDataDir();
  if (!dataDir.ok) {
    printLine(dataDir.error);
    WriteResult result;
    result.ok = false;
    result.err = dataDir.err;
    result.error = dataDir.error;
    result.op = dataDir.op;
    result.path = dataDir.path;
    return result;
  }
  const std::optional<std::string> dir = childPath(dataDir.path, conf.Workspace);
  if (!dir) {
    const WriteResult result = invalidName(conf.Workspace);
    printLine(result.error);
    return result;
  }
  const std::string path = joinPath({*dir, kWorkspaceFile});
  platform::ChangeLock lock;
  const platform::FileResult locked = platform::lockForChange(path, lock);
  if (!locked.ok) {
    printLine("写出配置文件: " + path + " -> " + byteList(toJson(conf)));
    printLine(locked.error);
    return toWriteResult(locked);
  }
  return writeWorkspaceFile(path, conf);
}

ChangeResult SetBrowserPath(std::string path) {
  return changeWorkspace(&WorkspaceConf::BrowserPath, std::move(path));
}

ChangeResult SetBrowserType(std::string type) {
  return changeWorkspace(&WorkspaceConf::BrowserType, std::move(type));
}

}  // namespace lumoset
