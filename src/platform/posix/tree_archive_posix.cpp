// Tree archives on POSIX systems: the tree read with lstat and O_NOFOLLOW, its links left out,
// the archive's format and entry checks from platform/libarchive/tree_archive_entries.h (a link
// entry is refused), the loops of a file's bytes and of the entries unpacked from
// platform/libarchive/tree_archive_copying.h. Unpacking walks every entry's path one element at a time from the
// temporary directory, opening each directory with O_NOFOLLOW: no link (of anyone else, put
// there meanwhile) is ever followed while writing, so an entry cannot land outside the tree.
//
// Writing does three things at once: zstd compresses on a thread of its own (level 3, as `zstd`
// does by default) while this thread reads the files and makes the tar stream, and the disk
// writes the archive behind them, so that the fsync at the end waits for its last part only.
#include <archive.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/libarchive/tree_archive_copying.h"
#include "platform/libarchive/tree_archive_entries.h"
#include "platform/posix/tree_walk.h"
#include "platform/private_files.h"
#include "platform/tree_archive.h"

namespace lumoset::platform {

namespace tree_entries {
int openArchiveFile(ArchiveIn& in) { return in.lib.archive_read_open_filename(in.a, in.path.c_str(), 1 << 16); }
}  // namespace tree_entries

namespace {

namespace fs = std::filesystem;
using posix::Fd;
using tree_entries::cancelled;
using tree_entries::EntryKind;
using tree_entries::NameRules;

// Every time this much more of the archive is written, the disk is told to start writing it.
constexpr std::uint64_t kWritebackStep = 8 << 20;

Failed<ErrorOf<ArchiveFailure>> ioFailure(std::string op, const std::string& path, int err) {
  Error error;
  error.err = err;
  error.op = std::move(op);
  error.path = path;
  error.text = error.op + " " + path + ": " + errorText(err);
  return fail(ArchiveFailure::Io, std::move(error));
}

// A name beside path that no one else can know before it is made: path.<suffix>-<pid>-<random>.
std::string besideName(const std::string& path, const char* suffix) { return temporaryName(path, suffix); }

// Removes what a process that was killed on its way left beside path under such a name: those
// of a process that no longer runs, and this user's. One of a running process (or one whose pid
// was taken since) stays.
void removeAbandoned(const std::string& path, const char* suffix) {
  const fs::path target(path);
  const std::string parent = target.has_parent_path() ? target.parent_path().string() : ".";
  platform::removeAbandoned(parent, target.filename().string(), std::string(".") + suffix + "-");
}

// ---- writing ----

struct TreeItem {
  std::string relative;
  fs::file_type type;
  std::uint64_t size = 0;
};

// Every directory and regular file below dir not left out, in name order, a directory before
// its contents; the links passed over are counted in links.
Result<std::vector<TreeItem>> listTree(const std::string& dir, const std::function<bool(std::string_view)>& leftOut,
                                       std::uint64_t& links) {
  std::vector<TreeItem> items;
  std::vector<std::string> pending{""};
  std::error_code ec;
  while (!pending.empty()) {
    const std::string relative = pending.back();
    pending.pop_back();
    std::vector<std::string> children;
    const fs::path here = relative.empty() ? fs::path(dir) : fs::path(dir) / relative;
    for (fs::directory_iterator it(here, ec), end; !ec && it != end; it.increment(ec)) {
      children.push_back(it->path().filename().string());
    }
    if (ec) return fail(Error{ec.value(), "readdir", here.string(), "readdir " + here.string() + ": " + ec.message()});
    std::sort(children.begin(), children.end());
    std::vector<std::string> subdirectories;
    for (const std::string& name : children) {
      const std::string child = relative.empty() ? name : relative + "/" + name;
      if (leftOut && leftOut(child)) continue;
      // One lstat tells what it is and how large.
      const std::string full = dir + "/" + child;
      struct stat st {};
      if (::lstat(full.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT) continue;  // gone since the directory was read
        return fail(Error{err, "lstat", full, "lstat " + full + ": " + errorText(err)});
      }
      fs::file_type type = fs::file_type::regular;
      if (S_ISDIR(st.st_mode)) {
        type = fs::file_type::directory;
      } else if (S_ISLNK(st.st_mode)) {
        ++links;
        continue;
      } else if (!S_ISREG(st.st_mode)) {
        continue;  // sockets and FIFOs of a running program are no part of a profile
      }
      items.push_back(
          TreeItem{child, type, type == fs::file_type::regular ? static_cast<std::uint64_t>(st.st_size) : 0});
      if (type == fs::file_type::directory) subdirectories.push_back(child);
    }
    // Depth first, in name order: the stack takes them last to first.
    for (auto it = subdirectories.rbegin(); it != subdirectories.rend(); ++it) pending.push_back(*it);
  }
  // Depth first order: a directory's contents follow it, before its next sibling.
  return items;
}

// The archive's file as libarchive writes it: every block written whole, and the disk's writing
// of what is written started every kWritebackStep bytes (sync_file_range only starts it; the
// fsync at the end is what waits).
struct ArchiveFile {
  int fd = -1;
  std::string path;
  std::uint64_t written = 0;
  std::uint64_t writebackFrom = 0;

  Result<void> write(const void* data, std::size_t length) {
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < length;) {
      const ssize_t n = ::write(fd, bytes + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(stepError("write", path, errno));
      done += static_cast<std::size_t>(n);
    }
    written += length;
    if (written - writebackFrom >= kWritebackStep) {
      // Only a hint: where it fails, the fsync at the end writes it all the same.
      (void)::sync_file_range(fd, static_cast<off_t>(writebackFrom), static_cast<off_t>(written - writebackFrom),
                              SYNC_FILE_RANGE_WRITE);
      writebackFrom = written;
    }
    return {};
  }
};

}  // namespace

namespace {

// The archive of the items listed below dir.
ArchiveResult writeItems(const std::string& path, const std::string& dir, std::string_view firstName,
                         std::string_view firstBytes, const std::vector<TreeItem>& items,
                         const ArchiveProgressFn& progress) {
  ArchiveProgress done;
  for (const TreeItem& item : items) {
    done.bytesTotal += item.size;
    ++done.filesTotal;
  }
  if (progress && !progress(done)) return cancelled();
  auto lib = tree_entries::archiveLibrary(path);
  if (!lib) return fail(std::move(lib).error());

  removeAbandoned(path, "partial");
  // The directory may be one others write (/tmp): the temporary is made new, never through a
  // link, under a name no one could plant anything at first, and for this user alone.
  std::string temporary;
  int opened = -1;
  for (int attempt = 0; opened < 0 && attempt < 8; ++attempt) {
    temporary = besideName(path, "partial");
    opened = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (opened < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (opened < 0) return ioFailure("open", temporary, errno);
  Fd out(opened);
  struct Remove {
    const std::string& path;
    bool keep = false;
    ~Remove() {
      if (!keep) ::unlink(path.c_str());
    }
  } remove{temporary};
  // Declared before the archive, which may still write into it when it is freed.
  ArchiveFile file{out.fd, temporary};
  tree_entries::ArchiveOut archive(**lib, temporary,
                                   [&file](const void* data, std::size_t size) { return file.write(data, size); });
  if (ArchiveResult started = tree_entries::startArchive(archive, firstName, firstBytes, std::time(nullptr));
      !started) {
    return started;
  }
  std::vector<char> buffer(tree_entries::kChunk);
  for (const TreeItem& item : items) {
    const std::string source = dir + "/" + item.relative;
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return ioFailure("lstat", source, errno);
    tree_entries::EntryHead head;
    head.relative = item.relative;
    head.perm = st.st_mode & 07777;
    head.mtimeSeconds = st.st_mtim.tv_sec;
    head.mtimeNanoseconds = st.st_mtim.tv_nsec;
    if (S_ISDIR(st.st_mode)) {
      head.kind = EntryKind::Directory;
      if (ArchiveResult written = tree_entries::writeHead(archive, head); !written) return written;
    } else if (S_ISREG(st.st_mode)) {
      Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
      if (in.fd < 0) return ioFailure("open", source, errno);
      // What the file holds as it is read: its size is taken from the open file.
      struct stat opened {};
      if (::fstat(in.fd, &opened) != 0) return ioFailure("fstat", source, errno);
      head.kind = EntryKind::File;
      head.size = static_cast<std::uint64_t>(opened.st_size);
      if (ArchiveResult written = tree_entries::writeHead(archive, head); !written) return written;
      const auto readPart = [&](char* data, std::size_t size) -> Result<std::size_t, ErrorOf<ArchiveFailure>> {
        for (;;) {
          const ssize_t n = ::read(in.fd, data, size);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return ioFailure("read", source, errno);
          return static_cast<std::size_t>(n);
        }
      };
      // A file that came short is made up with zeros and counted as any other.
      auto copied = tree_entries::writeFileBytes(archive, head.size, buffer, readPart, done, progress);
      if (!copied) return fail(std::move(copied).error());
    } else {
      continue;  // became something else meanwhile
    }
    ++done.filesDone;
    if (progress && !progress(done)) return cancelled();
  }
  if (ArchiveResult finished = tree_entries::finishArchive(archive); !finished) return finished;
  if (::fsync(out.fd) != 0) return ioFailure("fsync", temporary, errno);
  if (Result<void> placed = replaceWithTemporary(temporary, path); !placed) {
    return fail(ArchiveFailure::Io, std::move(placed).error());
  }
  remove.keep = true;
  return {};
}

}  // namespace

TreeResult writeTreeArchive(const std::string& path, const std::string& dir, std::string_view firstName,
                            std::string_view firstBytes, const std::function<bool(std::string_view)>& leftOut,
                            const ArchiveProgressFn& progress) {
  TreeLeftOut passed;
  Result<std::vector<TreeItem>> items = listTree(dir, leftOut, passed.links);
  if (!items) return fail(ArchiveFailure::Io, items.error());
  if (ArchiveResult written = writeItems(path, dir, firstName, firstBytes, *items, progress); !written) {
    return fail(std::move(written).error());
  }
  return passed;
}

namespace {

// Opens (making it where it is missing) each directory of elements[0..count) below root,
// never following a link; answers the last one's descriptor.
Result<int> openDirectories(int root, const std::vector<std::string>& elements, std::size_t count) {
  int current = ::dup(root);
  if (current < 0) return fail(Error{errno, "dup", "", "dup: " + errorText(errno)});
  for (std::size_t i = 0; i < count; ++i) {
    int next = ::openat(current, elements[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
      if (::mkdirat(current, elements[i].c_str(), 0700) != 0 && errno != EEXIST) {
        const int err = errno;
        ::close(current);
        return fail(Error{err, "mkdir", elements[i], "mkdir " + elements[i] + ": " + errorText(err)});
      }
      next = ::openat(current, elements[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    const int err = errno;
    ::close(current);
    if (next < 0) return fail(Error{err, "open", elements[i], "open " + elements[i] + ": " + errorText(err)});
    current = next;
  }
  return current;
}

}  // namespace

ArchiveResult unpackTreeArchive(const std::string& path, const std::string& dir, std::uint64_t sizeLimit,
                                std::uint64_t entryLimit, const ArchiveProgressFn& progress) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dir, ec))) return ioFailure("mkdir", dir, EEXIST);
  auto lib = tree_entries::archiveLibrary(path);
  if (!lib) return fail(std::move(lib).error());
  tree_entries::ArchiveIn archive(**lib, path);
  if (ArchiveResult opened = tree_entries::openPastFirstEntry(archive); !opened) return opened;
  struct stat archiveStat {};
  ArchiveProgress done;
  if (::stat(path.c_str(), &archiveStat) == 0) done.bytesTotal = static_cast<std::uint64_t>(archiveStat.st_size);

  removeAbandoned(dir, "partial");
  const std::string temporary = besideName(dir, "partial");
  if (::mkdir(temporary.c_str(), 0700) != 0) return ioFailure("mkdir", temporary, errno);
  struct Remove {
    const std::string& path;
    bool keep = false;
    ~Remove() {
      std::error_code ignored;
      if (!keep) fs::remove_all(path, ignored);
    }
  } remove{temporary};
  Fd root(::open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.fd < 0) return ioFailure("open", temporary, errno);

  const auto writeEntry = [&](const tree_entries::CheckedEntry& entry, std::vector<char>& buffer) -> ArchiveResult {
    const std::string& name = entry.name;
    const std::vector<std::string>& parts = entry.parts;
    Result<int> parent = openDirectories(root.fd, parts, parts.size() - 1);
    if (!parent)
      return fail(ArchiveFailure::Unsafe,
                  Error{parent.error().err, "through", name, name + ": " + parent.error().text});
    Fd into(*parent);
    const std::string& last = parts.back();
    if (entry.kind == EntryKind::Directory) {
      if (::mkdirat(into.fd, last.c_str(), 0700) != 0 && errno != EEXIST) return ioFailure("mkdir", name, errno);
      Fd made(::openat(into.fd, last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (made.fd < 0) return tree_entries::unsafe(name, "through", "not a directory");
    } else {
      Fd out(::openat(into.fd, last.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (out.fd < 0) return ioFailure("open", name, errno);
      ArchiveResult copied = tree_entries::readData(archive, buffer, [&](const char* data, std::size_t size) {
        for (std::size_t written = 0; written < size;) {
          const ssize_t w = ::write(out.fd, data + written, size - written);
          if (w < 0 && errno == EINTR) continue;
          if (w < 0) return ArchiveResult(ioFailure("write", name, errno));
          written += static_cast<std::size_t>(w);
        }
        return ArchiveResult();
      });
      if (!copied) return copied;
    }
    return {};
  };
  if (ArchiveResult unpacked = tree_entries::unpackEntries(
          archive, NameRules::Posix, tree_entries::EntryBudget{sizeLimit, entryLimit}, done, progress, writeEntry);
      !unpacked) {
    return unpacked;
  }
  if (::rename(temporary.c_str(), dir.c_str()) != 0) return ioFailure("rename", dir, errno);
  remove.keep = true;
  return {};
}

}  // namespace lumoset::platform
