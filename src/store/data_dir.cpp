#include "store/data_dir.h"

#include <cstdio>

#include "platform/directories.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "store/names.h"

namespace lumoset {

std::string GetWorkDir() {
  Result<std::string> cwd = platform::workDir();
  if (!cwd) {
    const std::string line = cwd.error().text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    platform::exitProcess(1);
  }
  return std::move(cwd).value();
}

Result<std::string> GetDataDir() {
  std::string path = platform::joinPath({GetWorkDir(), "data"});
  if (Result<void> made = platform::ensureDirectory(path); !made) return fail(std::move(made).error());
  return path;
}

bool holdsData() { return platform::exists("conf.json") || platform::exists("data"); }

Listing GetWorkspaceDirs() {
  const Result<std::string> dataDir = GetDataDir();
  if (!dataDir) return fail(ListingFailure::DataDirUnusable, dataDir.error());
  Result<std::vector<std::string>> names = platform::listDirectories(*dataDir);
  if (!names) return fail(ListingFailure::Unreadable, std::move(names).error());
  std::erase_if(*names, isPartialName);
  return std::move(names).value();
}

Listing GetInstanceDirs(std::string_view workspace) {
  const Result<std::string> dataDir = GetDataDir();
  if (!dataDir) return fail(ListingFailure::DataDirUnusable, dataDir.error());
  const std::optional<std::string> dir = workspacePath(*dataDir, workspace);
  if (!dir) return fail(ListingFailure::Unreadable, invalidWorkspaceName(workspace));
  Result<std::vector<std::string>> names = platform::listDirectories(*dir);
  if (!names) return fail(ListingFailure::Unreadable, std::move(names).error());
  // An import or a copy under way is no instance yet.
  std::erase_if(*names, isPartialName);
  return std::move(names).value();
}

}  // namespace lumoset
