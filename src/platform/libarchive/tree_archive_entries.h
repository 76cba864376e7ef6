#pragma once
// What the tree archive is on every system: the format libarchive writes (pax tar, names as the
// UTF-8 bytes they are, zstd), the checks every entry passes before anything of it is unpacked,
// and how many entries an archive may hold. Each system's implementation of
// platform/tree_archive.h walks its own file system around these; internal to the platform
// library. libarchive's calls go through its table (libarchive/archive_calls.h), which each
// writing and reading gets first (archiveLibrary) and its archive keeps.
#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/libarchive/archive_calls.h"
#include "platform/tree_archive.h"

namespace lumoset::platform::tree_entries {

// Which names a file system can hold. On POSIX systems any bytes but '/' and NUL; on Windows
// '\' separates too, a name starting with a drive ("C:") or a separator is absolute, and an
// element may not be a device name (CON, NUL, COM1, ...), end with a dot or a blank, or hold
// <>:"|?* or a control character.
enum class NameRules { Posix, Windows };

using Failure = Failed<ErrorOf<ArchiveFailure>>;

Failure cancelled();
Failure libraryFailure(const ArchiveCalls& lib, archive* a, const std::string& path);
// op is the kind of refusal (platform/tree_archive.h), why says it in words.
Failure unsafe(const std::string& entry, const char* kind, const std::string& why);
Failure notOurs(const std::string& path);

// libarchive's calls, for the archive at path; where they cannot be loaded, the Io failure
// "archive <path>: <what could not be loaded>".
Result<const ArchiveCalls*, ErrorOf<ArchiveFailure>> archiveLibrary(const std::string& path);

// Why a name cannot be unpacked: the kind of refusal and the words.
struct Refusal {
  const char* kind;
  std::string why;
};

// The elements of an entry's name (a directory's may end with '/'), or why it is refused.
Result<std::vector<std::string>, Refusal> nameElements(std::string_view name, NameRules rules);

// ---- writing ----

// Where the archive's bytes go: whole blocks, in order. A failure gives the system's error
// number and text.
using BlockSink = std::function<Result<void>(const void* data, std::size_t size)>;

enum class EntryKind { Directory, File };

// One entry after the first: its path below the tree ('/' between elements, UTF-8), what it
// is, its permission bits and modification time, a file's size.
struct EntryHead {
  std::string relative;
  EntryKind kind = EntryKind::File;
  unsigned perm = 0644;
  std::int64_t mtimeSeconds = 0;
  long mtimeNanoseconds = 0;
  std::uint64_t size = 0;
};

// An archive being written to a sink; path names it in failures.
struct ArchiveOut {
  const ArchiveCalls& lib;
  archive* a = lib.archive_write_new();
  std::string path;
  BlockSink sink;
  ArchiveOut(const ArchiveCalls& lib, std::string path, BlockSink sink)
      : lib(lib), path(std::move(path)), sink(std::move(sink)) {}
  ArchiveOut(const ArchiveOut&) = delete;
  ArchiveOut& operator=(const ArchiveOut&) = delete;
  ~ArchiveOut() { lib.archive_write_free(a); }
};

// Opens the archive with its format and writes the first entry.
ArchiveResult startArchive(ArchiveOut& out, std::string_view firstName, std::string_view firstBytes, std::int64_t now);
ArchiveResult writeHead(ArchiveOut& out, const EntryHead& head);
// A file's bytes after its head; zeros where the file was shorter than its head said.
ArchiveResult writeData(ArchiveOut& out, const char* data, std::size_t size);
ArchiveResult writeZeros(ArchiveOut& out, std::uint64_t size);
// Writes the end of the archive; the sink has had every byte when it returns.
ArchiveResult finishArchive(ArchiveOut& out);

// ---- reading ----

// An archive being read from the file at path.
struct ArchiveIn {
  const ArchiveCalls& lib;
  archive* a = lib.archive_read_new();
  std::string path;
  ArchiveIn(const ArchiveCalls& lib, std::string path) : lib(lib), path(std::move(path)) {}
  ArchiveIn(const ArchiveIn&) = delete;
  ArchiveIn& operator=(const ArchiveIn&) = delete;
  ~ArchiveIn() { lib.archive_read_free(a); }
};

// Opens in.path for reading (each system's own, platform/<system>/): the result of
// libarchive's open call.
int openArchiveFile(ArchiveIn& in);

// Opens in.path as a tar archive, compressed with zstd or not, and reads past its first entry
// (the caller's record, read with readFirstEntry): NotOurs when it has none.
ArchiveResult openPastFirstEntry(ArchiveIn& in);

// An entry to unpack, checked: its name as written, its elements, what it is.
struct CheckedEntry {
  std::string name;
  std::vector<std::string> parts;
  EntryKind kind = EntryKind::File;
};

// What an unpacking may take and has taken so far: bytes of files and entries.
struct EntryBudget {
  std::uint64_t sizeLimit = 0;
  std::uint64_t entryLimit = 0;
  std::uint64_t bytes = 0;
  std::uint64_t entries = 0;
};

// Reads the next entry and checks it: refused (Unsafe) as tree_archive.h says, TooMany for the
// entry past entryLimit, TooLarge once the files' sizes so far add up to more than sizeLimit,
// nothing at the end of the archive. budget keeps the sums.
Result<std::optional<CheckedEntry>, ErrorOf<ArchiveFailure>> nextEntry(ArchiveIn& in, NameRules rules,
                                                                       EntryBudget& budget);

// Hands the current entry's bytes to write, a part at a time.
ArchiveResult readData(ArchiveIn& in, std::vector<char>& buffer,
                       const std::function<ArchiveResult(const char*, std::size_t)>& write);

// The bytes of the archive file read so far.
std::uint64_t bytesRead(ArchiveIn& in);

}  // namespace lumoset::platform::tree_entries
