// Tree archives with libarchive: pax tar compressed with zstd. Unpacking walks every entry's
// path one element at a time from the temporary directory, opening each directory with
// O_NOFOLLOW: no link of the archive (or of anyone else) is ever followed while writing, so an
// entry cannot land outside the tree whatever the links before it say.
//
// Writing does three things at once: zstd compresses on a thread of its own (level 3, as `zstd`
// does by default) while this thread reads the files and makes the tar stream, and the disk
// writes the archive behind them, so that the fsync at the end waits for its last part only.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/posix/tree_walk.h"
#include "platform/tree_archive.h"

namespace lumoset::platform {
namespace {

namespace fs = std::filesystem;
using posix::cancelled;
using posix::Fd;

constexpr std::size_t kChunk = 1 << 16;
constexpr std::size_t kMaxElement = 255;
// The compressed archive goes to the file in writes of this size (libarchive's default block,
// 10 KiB, makes 100 writes a megabyte).
constexpr int kWriteBlock = 1 << 20;
// Every time this much more of the archive is written, the disk is told to start writing it.
constexpr std::uint64_t kWritebackStep = 8 << 20;

Failed<ErrorOf<ArchiveFailure>> ioFailure(std::string op, const std::string& path, int err, std::string text = {}) {
  Error error;
  error.err = err;
  error.op = std::move(op);
  error.path = path;
  error.text = text.empty() ? error.op + " " + path + ": " + errorText(err) : std::move(text);
  return fail(ArchiveFailure::Io, std::move(error));
}

Failed<ErrorOf<ArchiveFailure>> libraryFailure(archive* a, const std::string& path) {
  const char* why = archive_error_string(a);
  Error error;
  error.err = archive_errno(a);
  error.op = "archive";
  error.path = path;
  error.text = "archive " + path + ": " + (why ? why : "failed");
  return fail(ArchiveFailure::Io, std::move(error));
}

// op is the kind of refusal (platform/tree_archive.h), text says it in words.
Failed<ErrorOf<ArchiveFailure>> unsafe(const std::string& entry, const char* kind, const std::string& why) {
  return fail(ArchiveFailure::Unsafe, Error{0, kind, entry, entry + ": " + why});
}

struct ArchiveWriter {
  archive* a = archive_write_new();
  ~ArchiveWriter() { archive_write_free(a); }
};
struct ArchiveReader {
  archive* a = archive_read_new();
  ~ArchiveReader() { archive_read_free(a); }
};
struct Entry {
  archive_entry* e = archive_entry_new();
  ~Entry() { archive_entry_free(e); }
};

// A name beside path that nothing else uses: path.<suffix>-<pid>-<n>.
std::string besideName(const std::string& path, const char* suffix) {
  static int counter = 0;
  return path + "." + suffix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// Removes what a process that was killed on its way left beside path under such a name: those
// of a process that no longer runs. One of a running process (or one whose pid was taken since)
// stays.
void removeAbandoned(const std::string& path, const char* suffix) {
  const fs::path target(path);
  const std::string prefix = target.filename().string() + "." + suffix + "-";
  std::error_code error;
  for (fs::directory_iterator it(target.parent_path(), error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789-") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
    if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code removeError;
    fs::remove_all(it->path(), removeError);
  }
}

// ---- writing ----

struct TreeItem {
  std::string relative;
  fs::file_type type;
  std::uint64_t size = 0;
};

// Every item below dir not left out, in name order, a directory before its contents.
Result<std::vector<TreeItem>> listTree(const std::string& dir, const std::function<bool(std::string_view)>& leftOut) {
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
        type = fs::file_type::symlink;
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
  std::uint64_t written = 0;
  std::uint64_t writebackFrom = 0;

  static la_ssize_t write(archive* a, void* self, const void* data, std::size_t length) {
    auto* file = static_cast<ArchiveFile*>(self);
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < length;) {
      const ssize_t n = ::write(file->fd, bytes + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int err = errno;
        archive_set_error(a, err, "write: %s", errorText(err).c_str());
        return -1;
      }
      done += static_cast<std::size_t>(n);
    }
    file->written += length;
    if (file->written - file->writebackFrom >= kWritebackStep) {
      // Only a hint: where it fails, the fsync at the end writes it all the same.
      (void)::sync_file_range(file->fd, static_cast<off_t>(file->writebackFrom),
                              static_cast<off_t>(file->written - file->writebackFrom), SYNC_FILE_RANGE_WRITE);
      file->writebackFrom = file->written;
    }
    return static_cast<la_ssize_t>(length);
  }
};

}  // namespace

ArchiveResult writeTreeArchive(const std::string& path, const std::string& dir, std::string_view firstName,
                               std::string_view firstBytes, const std::function<bool(std::string_view)>& leftOut,
                               const ArchiveProgressFn& progress) {
  Result<std::vector<TreeItem>> items = listTree(dir, leftOut);
  if (!items) return fail(ArchiveFailure::Io, items.error());
  ArchiveProgress done;
  for (const TreeItem& item : *items) {
    done.bytesTotal += item.size;
    ++done.filesTotal;
  }
  if (progress && !progress(done)) return cancelled();

  removeAbandoned(path, "partial");
  const std::string temporary = besideName(path, "partial");
  struct Remove {
    const std::string& path;
    bool keep = false;
    ~Remove() {
      if (!keep) ::unlink(path.c_str());
    }
  } remove{temporary};
  Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (out.fd < 0) return ioFailure("open", temporary, errno);
  // Declared before the writer, which may still write into it when it is freed.
  ArchiveFile file{out.fd};

  ArchiveWriter writer;
  archive* a = writer.a;
  // Names as the file system holds them, byte for byte, whatever the locale (a file name need
  // not be UTF-8, and the C locale translates nothing).
  if (archive_write_set_format_pax_restricted(a) != ARCHIVE_OK ||
      archive_write_set_format_option(a, "pax", "hdrcharset", "BINARY") != ARCHIVE_OK ||
      archive_write_add_filter_zstd(a) != ARCHIVE_OK ||
      archive_write_set_bytes_per_block(a, kWriteBlock) != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK) {
    return libraryFailure(a, temporary);
  }
  // One compression thread beside this one (zstd's workers; libarchive 3.6 and later). A
  // library without the option compresses on this thread: slower, and as good an archive.
  (void)archive_write_set_filter_option(a, "zstd", "threads", "1");
  if (archive_write_open2(a, &file, nullptr, &ArchiveFile::write, nullptr, nullptr) != ARCHIVE_OK) {
    return libraryFailure(a, temporary);
  }
  const std::time_t now = std::time(nullptr);
  {
    Entry first;
    archive_entry_copy_pathname(first.e, std::string(firstName).c_str());
    archive_entry_set_filetype(first.e, AE_IFREG);
    archive_entry_set_perm(first.e, 0644);
    archive_entry_set_size(first.e, static_cast<la_int64_t>(firstBytes.size()));
    archive_entry_set_mtime(first.e, now, 0);
    if (archive_write_header(a, first.e) != ARCHIVE_OK ||
        archive_write_data(a, firstBytes.data(), firstBytes.size()) != static_cast<la_ssize_t>(firstBytes.size())) {
      return libraryFailure(a, temporary);
    }
  }
  std::vector<char> buffer(kChunk);
  for (const TreeItem& item : *items) {
    const std::string source = dir + "/" + item.relative;
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return ioFailure("lstat", source, errno);
    Entry entry;
    archive_entry_copy_pathname(entry.e, item.relative.c_str());
    archive_entry_set_perm(entry.e, st.st_mode & 07777);
    archive_entry_set_mtime(entry.e, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    if (S_ISDIR(st.st_mode)) {
      archive_entry_set_filetype(entry.e, AE_IFDIR);
      if (archive_write_header(a, entry.e) != ARCHIVE_OK) return libraryFailure(a, temporary);
    } else if (S_ISLNK(st.st_mode)) {
      std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      const ssize_t length = ::readlink(source.c_str(), target.data(), target.size());
      if (length < 0) return ioFailure("readlink", source, errno);
      target.resize(static_cast<std::size_t>(length));
      archive_entry_set_filetype(entry.e, AE_IFLNK);
      archive_entry_copy_symlink(entry.e, target.c_str());
      if (archive_write_header(a, entry.e) != ARCHIVE_OK) return libraryFailure(a, temporary);
    } else if (S_ISREG(st.st_mode)) {
      Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
      if (in.fd < 0) return ioFailure("open", source, errno);
      // What the file holds as it is read: its size is taken from the open file.
      struct stat opened {};
      if (::fstat(in.fd, &opened) != 0) return ioFailure("fstat", source, errno);
      archive_entry_set_filetype(entry.e, AE_IFREG);
      archive_entry_set_size(entry.e, opened.st_size);
      if (archive_write_header(a, entry.e) != ARCHIVE_OK) return libraryFailure(a, temporary);
      auto left = static_cast<std::uint64_t>(opened.st_size);
      while (left > 0) {
        const ssize_t n = ::read(in.fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ioFailure("read", source, errno);
        if (n == 0) {
          // Shorter than when it was opened: the rest is written as zeros, as tar must.
          std::fill(buffer.begin(), buffer.end(), '\0');
          while (left > 0) {
            const std::size_t part = std::min<std::uint64_t>(buffer.size(), left);
            if (archive_write_data(a, buffer.data(), part) < 0) return libraryFailure(a, temporary);
            left -= part;
          }
          break;
        }
        if (archive_write_data(a, buffer.data(), static_cast<std::size_t>(n)) < 0) return libraryFailure(a, temporary);
        left -= static_cast<std::uint64_t>(n);
        done.bytesDone += static_cast<std::uint64_t>(n);
        if (progress && !progress(done)) return cancelled();
      }
    } else {
      continue;  // became something else meanwhile
    }
    ++done.filesDone;
    if (progress && !progress(done)) return cancelled();
  }
  if (archive_write_close(a) != ARCHIVE_OK) return libraryFailure(a, temporary);
  if (::fsync(out.fd) != 0) return ioFailure("fsync", temporary, errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return ioFailure("rename", path, errno);
  remove.keep = true;
  return {};
}

Result<std::string, ErrorOf<ArchiveFailure>> readFirstEntry(const std::string& path, std::string_view firstName,
                                                            std::size_t maxBytes) {
  ArchiveReader reader;
  archive* a = reader.a;
  archive_read_support_filter_zstd(a);
  archive_read_support_format_tar(a);
  if (archive_read_open_filename(a, path.c_str(), kChunk) != ARCHIVE_OK) {
    // A file of another kind is no archive of ours; one that cannot be read is a failure.
    // (libarchive tells a format it does not know by EILSEQ.)
    if (archive_errno(a) != EILSEQ) return libraryFailure(a, path);
    return fail(ArchiveFailure::NotOurs, Error{0, "archive", path, path + ": not an archive of this program"});
  }
  archive_entry* entry = nullptr;
  if (archive_read_next_header(a, &entry) != ARCHIVE_OK) {
    return fail(ArchiveFailure::NotOurs, Error{0, "archive", path, path + ": not an archive of this program"});
  }
  const char* name = archive_entry_pathname(entry);
  const la_int64_t size = archive_entry_size(entry);
  if (!name || firstName != name || archive_entry_filetype(entry) != AE_IFREG || size < 0 ||
      static_cast<std::uint64_t>(size) > maxBytes) {
    return fail(ArchiveFailure::NotOurs, Error{0, "archive", path, path + ": not an archive of this program"});
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (archive_read_data(a, bytes.data(), bytes.size()) != size) return libraryFailure(a, path);
  return bytes;
}

namespace {

// The elements of an entry's name, or why it cannot be unpacked: {kind, words}.
Result<std::vector<std::string>, std::pair<const char*, std::string>> nameElements(const std::string& name) {
  using Why = std::pair<const char*, std::string>;
  if (name.empty()) return fail(Why{"name", "empty name"});
  if (name.front() == '/') return fail(Why{"absolute", "absolute path"});
  std::vector<std::string> parts;
  std::string rest = name;
  if (rest.back() == '/') rest.pop_back();  // a directory's name may end with '/'
  std::size_t start = 0;
  while (start <= rest.size()) {
    const std::size_t slash = rest.find('/', start);
    const std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == ".") return fail(Why{"name", "empty or '.' path element"});
    if (part == "..") return fail(Why{"dotdot", "'..' path element"});
    if (part.size() > kMaxElement) return fail(Why{"name", "path element longer than 255 bytes"});
    parts.push_back(part);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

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
                                const ArchiveProgressFn& progress) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dir, ec))) return ioFailure("mkdir", dir, EEXIST);
  ArchiveReader reader;
  archive* a = reader.a;
  archive_read_support_filter_zstd(a);
  archive_read_support_format_tar(a);
  if (archive_read_open_filename(a, path.c_str(), kChunk) != ARCHIVE_OK) return libraryFailure(a, path);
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

  archive_entry* entry = nullptr;
  // The first entry is the caller's record, read with readFirstEntry.
  if (archive_read_next_header(a, &entry) != ARCHIVE_OK) {
    return fail(ArchiveFailure::NotOurs, Error{0, "archive", path, path + ": not an archive of this program"});
  }
  std::uint64_t total = 0;
  std::vector<char> buffer(kChunk);
  for (;;) {
    const int next = archive_read_next_header(a, &entry);
    if (next == ARCHIVE_EOF) break;
    if (next != ARCHIVE_OK) return libraryFailure(a, path);
    const char* rawName = archive_entry_pathname(entry);
    const std::string name = rawName ? rawName : "";
    const auto elements = nameElements(name);
    if (!elements) return unsafe(name, elements.error().first, elements.error().second);
    if (archive_entry_hardlink(entry)) return unsafe(name, "hardlink", "hard link");
    const std::vector<std::string>& parts = *elements;
    const la_int64_t size = archive_entry_size(entry);
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFREG && size > 0) {
      total += static_cast<std::uint64_t>(size);
      if (total > sizeLimit) {
        return fail(ArchiveFailure::TooLarge,
                    Error{EFBIG, "unpack", name, name + ": more than " + std::to_string(sizeLimit) + " bytes in all"});
      }
    }
    Result<int> parent = openDirectories(root.fd, parts, parts.size() - 1);
    if (!parent)
      return fail(ArchiveFailure::Unsafe, Error{parent.error().err, "unpack", name, name + ": " + parent.error().text});
    Fd into(*parent);
    const std::string& last = parts.back();
    if (type == AE_IFDIR) {
      if (::mkdirat(into.fd, last.c_str(), 0700) != 0 && errno != EEXIST) return ioFailure("mkdir", name, errno);
      Fd made(::openat(into.fd, last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (made.fd < 0) return unsafe(name, "through", "not a directory");
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !posix::linkStaysInside(static_cast<long>(parts.size()) - 1, target))
        return unsafe(name, "link", "link pointing out of the tree");
      if (::symlinkat(target, into.fd, last.c_str()) != 0) return ioFailure("symlink", name, errno);
    } else if (type == AE_IFREG) {
      const mode_t perm = archive_entry_perm(entry) & 0700;
      Fd out(::openat(into.fd, last.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perm | 0600));
      if (out.fd < 0) return ioFailure("open", name, errno);
      for (;;) {
        const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
        if (n < 0) return libraryFailure(a, path);
        if (n == 0) break;
        for (la_ssize_t written = 0; written < n;) {
          const ssize_t w = ::write(out.fd, buffer.data() + written, static_cast<std::size_t>(n - written));
          if (w < 0 && errno == EINTR) continue;
          if (w < 0) return ioFailure("write", name, errno);
          written += w;
        }
      }
    } else {
      return unsafe(name, "special", "device, FIFO or socket");
    }
    ++done.filesDone;
    done.bytesDone = static_cast<std::uint64_t>(archive_filter_bytes(a, -1));
    if (progress && !progress(done)) return cancelled();
  }
  // Everything read and written: the end is told once more, whatever the last step told.
  done.filesTotal = done.filesDone;
  done.bytesDone = done.bytesTotal;
  if (progress && !progress(done)) return cancelled();
  if (::rename(temporary.c_str(), dir.c_str()) != 0) return ioFailure("rename", dir, errno);
  remove.keep = true;
  return {};
}

}  // namespace lumoset::platform
