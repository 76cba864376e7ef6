#include "util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lumoset {

namespace fs = std::filesystem;

namespace {

constexpr char kSeparator = '/';

std::string describe(std::string_view op, std::string_view path, const std::error_code& ec) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += ec.message();
  return text;
}

bool isNotFound(const std::error_code& ec) { return ec == std::errc::no_such_file_or_directory; }

// Whether a directory entry is a directory of its own. The type comes with the entry from
// the directory read; only a file system that does not give it (DT_UNKNOWN) costs an lstat.
// A symbolic link is not a directory here, whatever it points to. nullopt: the entry is gone
// since it was read.
std::optional<bool> isDirectoryEntry(int dirFd, const struct dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat st {};
  if (::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return false;
  }
  return S_ISDIR(st.st_mode);
}

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

Listing listDirectories(const std::string& dir) {
  Listing listing;
  listing.path = dir;
  auto failed = [&](int err) {
    listing.err = err;
    listing.op = "open";
    listing.error = describe("open", dir, std::error_code(err, std::generic_category()));
    return listing;
  };

  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    const int err = errno;
    ::close(fd);
    return failed(err);
  }
  std::vector<std::string>& names = listing.names;
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      const int err = errno;
      if (err != 0) {
        ::closedir(stream);
        names.clear();
        return failed(err);
      }
      break;
    }
    if (isDotOrDotDot(entry->d_name)) continue;
    if (isDirectoryEntry(fd, *entry).value_or(false)) names.emplace_back(entry->d_name);
  }
  ::closedir(stream);
  // std::string compares as unsigned bytes: "Alpha" < "team" < "工作".
  std::sort(names.begin(), names.end());
  listing.ok = true;
  return listing;
}

Listing dataDirFailure(const DataDir& dataDir) {
  Listing listing;
  listing.err = dataDir.err;
  listing.error = dataDir.error;
  listing.op = dataDir.op;
  listing.path = dataDir.path;
  listing.dataDirFailed = true;
  return listing;
}

}  // namespace

std::string GetWorkDir() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) {
    const std::string line = "getwd: " + ec.message() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    std::exit(1);
  }
  return cwd.native();
}

DataDir GetDataDir() {
  DataDir result;
  result.path = joinPath({GetWorkDir(), "data"});
  std::error_code ec;
  const fs::file_status status = fs::status(result.path, ec);
  if (ec && !isNotFound(ec)) {
    result.err = ec.value();
    result.op = "stat";
    result.error = describe("stat", result.path, ec);
    return result;
  }
  if (!ec && fs::is_directory(status)) {
    result.ok = true;
    return result;
  }
  // Missing, or taken by something that is not a directory (then this fails with EEXIST).
  // Another operation creating it at the same moment is no failure.
  fs::create_directory(result.path, ec);
  if (ec) {
    result.err = ec.value();
    result.op = "mkdir";
    result.error = describe("mkdir", result.path, ec);
    return result;
  }
  result.ok = true;
  return result;
}

Listing GetWorkspaceDirs() {
  const DataDir dataDir = GetDataDir();
  if (!dataDir.ok) return dataDirFailure(dataDir);
  return listDirectories(dataDir.path);
}

Listing GetInstanceDirs(std::string_view workspace) {
  const DataDir dataDir = GetDataDir();
  if (!dataDir.ok) return dataDirFailure(dataDir);
  const std::optional<std::string> dir = childPath(dataDir.path, workspace);
  if (!dir) {
    Listing listing;
    listing.err = EINVAL;
    listing.error = "invalid workspace name '" + std::string(workspace) + "'";
    return listing;
  }
  return listDirectories(*dir);
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == kSeparator;
  const std::size_t n = path.size();
  std::string out;
  out.reserve(n);
  std::size_t r = 0;
  std::size_t dotdot = 0;  // out[:dotdot] is what ".." can no longer remove
  if (rooted) {
    out.push_back(kSeparator);
    r = 1;
    dotdot = 1;
  }
  while (r < n) {
    if (path[r] == kSeparator) {
      ++r;  // empty element
    } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == kSeparator)) {
      ++r;  // "." element
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == kSeparator)) {
      r += 2;  // ".." element
      if (out.size() > dotdot) {
        std::size_t w = out.size() - 1;
        while (w > dotdot && out[w] != kSeparator) --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back(kSeparator);
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back(kSeparator);
      while (r < n && path[r] != kSeparator) out.push_back(path[r++]);
    }
  }
  if (out.empty()) return ".";
  return out;
}

std::string joinPath(std::initializer_list<std::string_view> elements) {
  std::string joined;
  bool any = false;
  for (std::string_view element : elements) {
    if (element.empty()) continue;
    if (any) joined.push_back(kSeparator);
    joined += element;
    any = true;
  }
  if (!any) return {};
  return cleanPath(joined);
}

bool isValidName(std::string_view name) {
  if (name == "." || name == "..") return false;
  for (char c : name) {
    if (c == kSeparator || c == '\0') return false;
#ifdef _WIN32
    if (c == '\\') return false;
#endif
  }
  return true;
}

std::optional<std::string> childPath(std::string_view dir, std::string_view name) {
  if (!isValidName(name)) return std::nullopt;
  return joinPath({dir, name});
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
