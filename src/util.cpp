#include "util.h"

#include <cerrno>
#include <cstdio>

#include "platform/directories.h"
#include "platform/paths.h"
#include "platform/process.h"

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

Listing GetWorkspaceDirs() {
  const Result<std::string> dataDir = GetDataDir();
  if (!dataDir) return fail(ListingFailure::DataDirUnusable, dataDir.error());
  Result<std::vector<std::string>> names = platform::listDirectories(*dataDir);
  if (!names) return fail(ListingFailure::Unreadable, std::move(names).error());
  return std::move(names).value();
}

Listing GetInstanceDirs(std::string_view workspace) {
  const Result<std::string> dataDir = GetDataDir();
  if (!dataDir) return fail(ListingFailure::DataDirUnusable, dataDir.error());
  const std::optional<std::string> dir = childPath(*dataDir, workspace);
  if (!dir) return fail(ListingFailure::Unreadable, invalidWorkspaceName(workspace));
  Result<std::vector<std::string>> names = platform::listDirectories(*dir);
  if (!names) return fail(ListingFailure::Unreadable, std::move(names).error());
  return std::move(names).value();
}

bool isValidName(std::string_view name) {
  if (name == "." || name == "..") return false;
  for (char c : name) {
    if (platform::isSeparator(c) || c == '\0') return false;
  }
  return true;
}

std::optional<std::string> childPath(std::string_view dir, std::string_view name) {
  if (!isValidName(name)) return std::nullopt;
  return platform::joinPath({dir, name});
}

Error invalidWorkspaceName(std::string_view name) {
  Error error;
  error.err = EINVAL;
  error.text = "invalid workspace name '" + std::string(name) + "'";
  return error;
}

std::string bracketList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    out += items[i];
  }
  out += ']';
  return out;
}

}  // namespace lumoset
