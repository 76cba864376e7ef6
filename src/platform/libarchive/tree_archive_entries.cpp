// The tree archive's format and its entries' checks, the same on every system: libarchive's
// writing and reading calls, and the rules a name or a link must pass.
#include "platform/libarchive/tree_archive_entries.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumoset::platform {
namespace tree_entries {
namespace {

constexpr std::size_t kMaxElement = 255;
// The compressed archive goes to its sink in blocks of this size (libarchive's default block,
// 10 KiB, makes 100 writes a megabyte).
constexpr int kWriteBlock = 1 << 20;

struct Entry {
  const ArchiveCalls& lib;
  archive_entry* e = lib.archive_entry_new();
  explicit Entry(const ArchiveCalls& lib) : lib(lib) {}
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  ~Entry() { lib.archive_entry_free(e); }
};

bool isSeparator(char c, NameRules rules) { return c == '/' || (rules == NameRules::Windows && c == '\\'); }

bool startsWithDrive(std::string_view name) {
  return name.size() >= 2 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
         name[1] == ':';
}

// The length of the UTF-8 text in UTF-16 units, or nothing when it is no valid UTF-8.
std::optional<std::size_t> utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      length = 4;
      code = lead & 0x07;
    } else {
      return std::nullopt;
    }
    if (i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and what lies past U+10FFFF are no characters.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return std::nullopt;
    }
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return units;
}

// A device name of Windows, which a path element may not be whatever its extension: CON, PRN,
// AUX, NUL, CONIN$, CONOUT$, COM and LPT with a digit or a superscript one, two or three.
bool isDeviceName(std::string_view element) {
  std::string base(element.substr(0, element.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::transform(base.begin(), base.end(), base.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$") {
    return true;
  }
  if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
  const std::string_view number = std::string_view(base).substr(3);
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" || number == "\xC2\xB2" ||
         number == "\xC2\xB3";
}

// Why an element (not empty, not "." or "..") cannot be a name on the system, or nothing.
std::optional<std::string> elementRefusal(std::string_view element, NameRules rules) {
  if (rules == NameRules::Posix) {
    if (element.size() > kMaxElement) return "path element longer than 255 bytes";
    return std::nullopt;
  }
  const std::optional<std::size_t> units = utf16Length(element);
  if (!units) return "path element that is no UTF-8";
  if (*units > kMaxElement) return "path element longer than 255 characters";
  for (const char c : element) {
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"|?*", c) != nullptr) {
      return "character that Windows does not allow in a name";
    }
  }
  if (element.back() == '.' || element.back() == ' ') return "name ending with a dot or a blank";
  if (isDeviceName(element)) return "device name of Windows";
  return std::nullopt;
}

// Splits at the rules' separators: every element, empty ones too.
std::vector<std::string_view> elementsOf(std::string_view path, NameRules rules) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i], rules)) {
      parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

la_ssize_t writeBlock(archive* a, void* self, const void* data, std::size_t size) {
  auto* out = static_cast<ArchiveOut*>(self);
  const Result<void> written = out->sink(data, size);
  if (!written) {
    out->lib.archive_set_error(a, written.error().err, "%s", written.error().text.c_str());
    return -1;
  }
  return static_cast<la_ssize_t>(size);
}

}  // namespace

Failure cancelled() { return fail(ArchiveFailure::Cancelled, Error{ECANCELED, "", "", "cancelled"}); }

Failure libraryFailure(const ArchiveCalls& lib, archive* a, const std::string& path) {
  const char* why = lib.archive_error_string(a);
  Error error;
  error.err = lib.archive_errno(a);
  error.op = "archive";
  error.path = path;
  error.text = "archive " + path + ": " + (why ? why : "failed");
  return fail(ArchiveFailure::Io, std::move(error));
}

Failure unsafe(const std::string& entry, const char* kind, const std::string& why) {
  return fail(ArchiveFailure::Unsafe, Error{0, kind, entry, entry + ": " + why});
}

Failure notOurs(const std::string& path) {
  return fail(ArchiveFailure::NotOurs, Error{0, "archive", path, path + ": not an archive of this program"});
}

Result<const ArchiveCalls*, ErrorOf<ArchiveFailure>> archiveLibrary(const std::string& path) {
  Result<const ArchiveCalls*> calls = archiveCalls();
  if (!calls) {
    return fail(ArchiveFailure::Io,
                Error{calls.error().err, "archive", path, "archive " + path + ": " + calls.error().text});
  }
  return *calls;
}

Result<std::vector<std::string>, Refusal> nameElements(std::string_view name, NameRules rules) {
  if (name.empty()) return fail(Refusal{"name", "empty name"});
  if (isSeparator(name.front(), rules)) return fail(Refusal{"absolute", "absolute path"});
  if (rules == NameRules::Windows && startsWithDrive(name)) return fail(Refusal{"absolute", "path on a drive"});
  // A directory's name may end with '/'.
  if (isSeparator(name.back(), rules)) name.remove_suffix(1);
  std::vector<std::string> parts;
  for (const std::string_view part : elementsOf(name, rules)) {
    if (part.empty() || part == ".") return fail(Refusal{"name", "empty or '.' path element"});
    if (part == "..") return fail(Refusal{"dotdot", "'..' path element"});
    if (std::optional<std::string> why = elementRefusal(part, rules)) return fail(Refusal{"name", std::move(*why)});
    parts.emplace_back(part);
  }
  return parts;
}

ArchiveResult startArchive(ArchiveOut& out, std::string_view firstName, std::string_view firstBytes, std::int64_t now) {
  const ArchiveCalls& lib = out.lib;
  archive* a = out.a;
  // Names as the file system gives them to us (UTF-8 on Windows, the bytes on POSIX systems),
  // byte for byte, whatever the locale: a pax header with hdrcharset=BINARY.
  if (lib.archive_write_set_format_pax_restricted(a) != ARCHIVE_OK ||
      lib.archive_write_set_format_option(a, "pax", "hdrcharset", "BINARY") != ARCHIVE_OK ||
      lib.archive_write_add_filter_zstd(a) != ARCHIVE_OK ||
      lib.archive_write_set_bytes_per_block(a, kWriteBlock) != ARCHIVE_OK ||
      lib.archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK) {
    return libraryFailure(lib, a, out.path);
  }
  // One compression thread beside this one (zstd's workers; libarchive 3.6 and later). A
  // library without the option compresses on this thread: slower, and as good an archive.
  (void)lib.archive_write_set_filter_option(a, "zstd", "threads", "1");
  if (lib.archive_write_open2(a, &out, nullptr, &writeBlock, nullptr, nullptr) != ARCHIVE_OK) {
    return libraryFailure(lib, a, out.path);
  }
  Entry first(lib);
  lib.archive_entry_copy_pathname(first.e, std::string(firstName).c_str());
  lib.archive_entry_set_filetype(first.e, AE_IFREG);
  lib.archive_entry_set_perm(first.e, 0644);
  lib.archive_entry_set_size(first.e, static_cast<la_int64_t>(firstBytes.size()));
  lib.archive_entry_set_mtime(first.e, static_cast<time_t>(now), 0);
  if (lib.archive_write_header(a, first.e) != ARCHIVE_OK ||
      lib.archive_write_data(a, firstBytes.data(), firstBytes.size()) != static_cast<la_ssize_t>(firstBytes.size())) {
    return libraryFailure(lib, a, out.path);
  }
  return {};
}

ArchiveResult writeHead(ArchiveOut& out, const EntryHead& head) {
  Entry entry(out.lib);
  out.lib.archive_entry_copy_pathname(entry.e, head.relative.c_str());
  out.lib.archive_entry_set_perm(entry.e, head.perm & 07777);
  out.lib.archive_entry_set_mtime(entry.e, static_cast<time_t>(head.mtimeSeconds), head.mtimeNanoseconds);
  switch (head.kind) {
    case EntryKind::Directory: out.lib.archive_entry_set_filetype(entry.e, AE_IFDIR); break;
    case EntryKind::File:
      out.lib.archive_entry_set_filetype(entry.e, AE_IFREG);
      out.lib.archive_entry_set_size(entry.e, static_cast<la_int64_t>(head.size));
      break;
  }
  if (out.lib.archive_write_header(out.a, entry.e) != ARCHIVE_OK) return libraryFailure(out.lib, out.a, out.path);
  return {};
}

ArchiveResult writeData(ArchiveOut& out, const char* data, std::size_t size) {
  if (out.lib.archive_write_data(out.a, data, size) < 0) return libraryFailure(out.lib, out.a, out.path);
  return {};
}

ArchiveResult writeZeros(ArchiveOut& out, std::uint64_t size) {
  static constexpr char kZeros[1 << 14] = {};
  while (size > 0) {
    const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof kZeros, size));
    if (ArchiveResult written = writeData(out, kZeros, part); !written) return written;
    size -= part;
  }
  return {};
}

ArchiveResult finishArchive(ArchiveOut& out) {
  if (out.lib.archive_write_close(out.a) != ARCHIVE_OK) return libraryFailure(out.lib, out.a, out.path);
  return {};
}

ArchiveResult openPastFirstEntry(ArchiveIn& in) {
  in.lib.archive_read_support_filter_zstd(in.a);
  in.lib.archive_read_support_format_tar(in.a);
  if (openArchiveFile(in) != ARCHIVE_OK) return libraryFailure(in.lib, in.a, in.path);
  archive_entry* entry = nullptr;
  if (in.lib.archive_read_next_header(in.a, &entry) != ARCHIVE_OK) return notOurs(in.path);
  return {};
}

Result<std::optional<CheckedEntry>, ErrorOf<ArchiveFailure>> nextEntry(ArchiveIn& in, NameRules rules,
                                                                       EntryBudget& budget) {
  archive_entry* entry = nullptr;
  const int next = in.lib.archive_read_next_header(in.a, &entry);
  if (next == ARCHIVE_EOF) return std::optional<CheckedEntry>{};
  if (next != ARCHIVE_OK) return libraryFailure(in.lib, in.a, in.path);
  CheckedEntry checked;
  // The name's bytes as written: UTF-8 in the archives of this program on every system.
  const char* rawName = in.lib.archive_entry_pathname(entry);
  checked.name = rawName ? rawName : "";
  // Counted before anything else is looked at: an archive of a million empty entries stops at
  // the first past the limit, whatever they are.
  if (++budget.entries > budget.entryLimit) {
    return fail(ArchiveFailure::TooMany,
                Error{EMLINK, "unpack", checked.name,
                      checked.name + ": more than " + std::to_string(budget.entryLimit) + " entries"});
  }
  auto elements = nameElements(checked.name, rules);
  if (!elements) return unsafe(checked.name, elements.error().kind, elements.error().why);
  checked.parts = std::move(*elements);
  if (in.lib.archive_entry_hardlink(entry)) return unsafe(checked.name, "hardlink", "hard link");
  const la_int64_t size = in.lib.archive_entry_size(entry);
  const auto type = in.lib.archive_entry_filetype(entry);
  if (type == AE_IFREG && size > 0) {
    budget.bytes += static_cast<std::uint64_t>(size);
    if (budget.bytes > budget.sizeLimit) {
      return fail(ArchiveFailure::TooLarge,
                  Error{EFBIG, "unpack", checked.name,
                        checked.name + ": more than " + std::to_string(budget.sizeLimit) + " bytes in all"});
    }
  }
  if (type == AE_IFDIR) {
    checked.kind = EntryKind::Directory;
  } else if (type == AE_IFREG) {
    checked.kind = EntryKind::File;
  } else if (type == AE_IFLNK) {
    // Whatever its text says: a link that stays inside by itself may lead out through another.
    return unsafe(checked.name, "link", "symbolic link");
  } else {
    return unsafe(checked.name, "special", "device, FIFO or socket");
  }
  return std::optional<CheckedEntry>(std::move(checked));
}

ArchiveResult readData(ArchiveIn& in, std::vector<char>& buffer,
                       const std::function<ArchiveResult(const char*, std::size_t)>& write) {
  for (;;) {
    const la_ssize_t n = in.lib.archive_read_data(in.a, buffer.data(), buffer.size());
    if (n < 0) return libraryFailure(in.lib, in.a, in.path);
    if (n == 0) return {};
    if (ArchiveResult written = write(buffer.data(), static_cast<std::size_t>(n)); !written) return written;
  }
}

std::uint64_t bytesRead(ArchiveIn& in) { return static_cast<std::uint64_t>(in.lib.archive_filter_bytes(in.a, -1)); }

}  // namespace tree_entries

Result<std::string, ErrorOf<ArchiveFailure>> readFirstEntry(const std::string& path, std::string_view firstName,
                                                            std::size_t maxBytes) {
  auto lib = tree_entries::archiveLibrary(path);
  if (!lib) return fail(std::move(lib).error());
  tree_entries::ArchiveIn in(**lib, path);
  archive* a = in.a;
  in.lib.archive_read_support_filter_zstd(a);
  in.lib.archive_read_support_format_tar(a);
  if (tree_entries::openArchiveFile(in) != ARCHIVE_OK) {
    // A file of another kind is no archive of ours; one that cannot be read is a failure.
    // (libarchive tells a format it does not know by EILSEQ.)
    if (in.lib.archive_errno(a) != EILSEQ) return tree_entries::libraryFailure(in.lib, a, path);
    return tree_entries::notOurs(path);
  }
  archive_entry* entry = nullptr;
  if (in.lib.archive_read_next_header(a, &entry) != ARCHIVE_OK) return tree_entries::notOurs(path);
  const char* name = in.lib.archive_entry_pathname(entry);
  const la_int64_t size = in.lib.archive_entry_size(entry);
  if (!name || firstName != name || in.lib.archive_entry_filetype(entry) != AE_IFREG || size < 0 ||
      static_cast<std::uint64_t>(size) > maxBytes) {
    return tree_entries::notOurs(path);
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (in.lib.archive_read_data(a, bytes.data(), bytes.size()) != size)
    return tree_entries::libraryFailure(in.lib, a, path);
  return bytes;
}

}  // namespace lumoset::platform
