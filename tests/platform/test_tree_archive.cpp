// Tree archives and copies: a tree written and unpacked whole (what is left out stays out, names
// stored as UTF-8 with '/' between their elements), an archive in the form Linux writes it
// unpacked here, hostile archives refused entry by entry with nothing written outside and nothing
// left behind (every link among them, an archive of too many entries), a writing that is
// cancelled leaving no archive, and a writing and a copy that leave every link out and count it.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
// After windows.h:
#include <tlhelp32.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/tree_archive.h"
#include "platform/tree_copy.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using platform::ArchiveFailure;
using testsupport::readText;
using testsupport::u8path;
using testsupport::u8string;
using testsupport::writeText;

constexpr char kManifest[] = "manifest.json";

std::string text(const fs::path& path) { return u8string(path); }

#ifdef _WIN32
bool isLink(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
// A link as the tree shows it: what is read through it.
std::string linkShown(const fs::path& path) { return fs::is_directory(path) ? "dir" : "->" + readText(path); }

// Makes a symbolic link where the system lets this program; false where it does not (Windows
// without the privilege or developer mode; Wine, which answers success and makes nothing).
bool makeLink(const fs::path& target, const fs::path& path, bool directory = false) {
  const DWORD flags = (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  return ::CreateSymbolicLinkW(path.c_str(), fs::path(target).make_preferred().c_str(), flags) && isLink(path);
}
int openToWrite(archive* a, const fs::path& path) { return archive_write_open_filename_w(a, path.c_str()); }
int openToRead(archive* a, const fs::path& path) { return archive_read_open_filename_w(a, path.c_str(), 1 << 16); }
#else
bool isLink(const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); }
std::string linkShown(const fs::path& path) { return fs::read_symlink(path).string(); }
bool makeLink(const fs::path& target, const fs::path& path, bool = false) {
  fs::create_symlink(target, path);
  return true;
}
int openToWrite(archive* a, const fs::path& path) { return archive_write_open_filename(a, path.c_str()); }
int openToRead(archive* a, const fs::path& path) { return archive_read_open_filename(a, path.c_str(), 1 << 16); }
#endif

// Every path below root with what it is: "d" a directory, "f:<content>" a file, "l:<target>" a
// link (on Windows what is read through it); links are not entered.
void collect(const fs::path& root, const fs::path& dir, std::vector<std::string>& out) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const fs::path& path = entry.path();
    const std::u8string relative = path.lexically_relative(root).generic_u8string();
    const std::string name(relative.begin(), relative.end());
    if (isLink(path)) {
      out.push_back(name + " l:" + linkShown(path));
    } else if (entry.is_directory()) {
      out.push_back(name + " d");
      collect(root, path, out);
    } else {
      out.push_back(name + " f:" + readText(path));
    }
  }
}
std::vector<std::string> treeOf(const fs::path& root) {
  std::vector<std::string> out;
  collect(root, root, out);
  std::sort(out.begin(), out.end());
  return out;
}

// The names of an archive's entries, as the bytes it holds.
std::vector<std::string> entryNames(const fs::path& path) {
  std::vector<std::string> names;
  archive* a = archive_read_new();
  archive_read_support_filter_zstd(a);
  archive_read_support_format_tar(a);
  if (openToRead(a, path) == ARCHIVE_OK) {
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
      const char* name = archive_entry_pathname(entry);
      names.push_back(name ? name : "<none>");
    }
  }
  archive_read_free(a);
  return names;
}

class TreeArchive : public testsupport::SandboxTest {
 protected:
  fs::path archivePath() const { return root() / "profile.tar.zst"; }

  // An archive of the caller's own making, entry by entry, as a hostile one would be made, or
  // one that another system wrote: pax with the names' bytes as they are (hdrcharset=BINARY),
  // compressed with zstd, as Linux writes it.
  struct RawEntry {
    std::string name;
    unsigned type = AE_IFREG;
    std::string content;
    std::string link;        // a symbolic link's target
    std::string hardlink;    // a hard link's target
    std::int64_t size = -1;  // the size the header states; -1: the content's
  };
  static RawEntry file(std::string name, std::string content, std::int64_t size = -1) {
    return {std::move(name), AE_IFREG, std::move(content), "", "", size};
  }
  static RawEntry sized(std::string name, std::int64_t size) { return file(std::move(name), "", size); }
  static RawEntry dir(std::string name) { return {std::move(name), AE_IFDIR, "", "", "", -1}; }
  static RawEntry link(std::string name, std::string target) {
    return {std::move(name), AE_IFLNK, "", std::move(target), "", -1};
  }
  static RawEntry hard(std::string name, std::string target) {
    return {std::move(name), AE_IFREG, "", "", std::move(target), -1};
  }
  static RawEntry special(std::string name, unsigned type) { return {std::move(name), type, "", "", "", -1}; }

  void writeRaw(const std::vector<RawEntry>& entries) {
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_set_format_option(a, "pax", "hdrcharset", "BINARY");
    archive_write_add_filter_zstd(a);
    ASSERT_EQ(openToWrite(a, archivePath()), ARCHIVE_OK);
    std::vector<RawEntry> all{file(kManifest, "{}")};
    all.insert(all.end(), entries.begin(), entries.end());
    for (const RawEntry& raw : all) {
      archive_entry* e = archive_entry_new();
      archive_entry_copy_pathname(e, raw.name.c_str());
      archive_entry_set_filetype(e, raw.type);
      archive_entry_set_perm(e, 0644);
      if (!raw.link.empty()) archive_entry_copy_symlink(e, raw.link.c_str());
      if (!raw.hardlink.empty()) archive_entry_copy_hardlink(e, raw.hardlink.c_str());
      const std::int64_t size = raw.size >= 0 ? raw.size : static_cast<std::int64_t>(raw.content.size());
      if (raw.type == AE_IFREG) archive_entry_set_size(e, size);
      if (raw.type == AE_IFCHR) {
        archive_entry_set_rdevmajor(e, 1);
        archive_entry_set_rdevminor(e, 3);
      }
      ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << raw.name;
      if (raw.type == AE_IFREG && raw.hardlink.empty()) {
        std::string data = raw.content;
        data.resize(static_cast<std::size_t>(size), 'x');
        archive_write_data(a, data.data(), data.size());
      }
      archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
  }

  // A plain tar of files made byte by byte, names as given: what a tar program on Linux may write
  // (libarchive on Windows writes every backslash of a name as '/').
  void writeUstar(const std::vector<RawEntry>& entries) {
    std::string tar;
    const auto octal = [](char* field, std::size_t width, std::uint64_t value) {
      std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1), static_cast<unsigned long long>(value));
    };
    std::vector<RawEntry> all{file(kManifest, "{}")};
    all.insert(all.end(), entries.begin(), entries.end());
    for (const RawEntry& raw : all) {
      char header[512] = {};
      std::memcpy(header, raw.name.data(), std::min<std::size_t>(raw.name.size(), 100));
      octal(header + 100, 8, 0644);
      octal(header + 108, 8, 0);
      octal(header + 116, 8, 0);
      octal(header + 124, 12, raw.content.size());
      octal(header + 136, 12, 0);
      header[156] = '0';
      std::memcpy(header + 257, "ustar", 6);
      std::memcpy(header + 263, "00", 2);
      std::memset(header + 148, ' ', 8);
      unsigned sum = 0;
      for (const char c : header) sum += static_cast<unsigned char>(c);
      octal(header + 148, 7, sum);
      tar.append(header, sizeof header);
      tar += raw.content;
      tar.append((512 - raw.content.size() % 512) % 512, '\0');
    }
    tar.append(1024, '\0');
    writeText(archivePath(), tar);
  }

  // The names in the sandbox's root, for checking that unpacking touches nothing beside its target.
  std::vector<std::string> around() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root())) names.push_back(text(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }

  struct Refused {
    std::vector<RawEntry> entries;
    ArchiveFailure kind;
    std::string entry;      // the entry the refusal names
    std::string op;         // the kind of refusal
    bool plainTar = false;  // written byte by byte (writeUstar), not with libarchive
    std::uint64_t entryLimit = 1000;
  };
  // Each archive is refused as the case says, and nothing of it is left anywhere.
  void expectRefused(const std::vector<Refused>& cases) {
    const std::vector<std::string> before = around();
    for (const Refused& c : cases) {
      SCOPED_TRACE(c.entry);
      if (c.plainTar) {
        writeUstar(c.entries);
      } else {
        writeRaw(c.entries);
      }
      const fs::path target = root() / "target";
      const auto unpacked = platform::unpackTreeArchive(text(archivePath()), text(target), 2000, c.entryLimit, nullptr);
      ASSERT_FALSE(unpacked);
      EXPECT_EQ(unpacked.error().kind, c.kind) << unpacked.error().error.text;
      EXPECT_EQ(unpacked.error().error.path, c.entry);
      EXPECT_EQ(unpacked.error().error.op, c.op) << unpacked.error().error.text;
      EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
      EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "outside")));
      std::vector<std::string> now = around();
      std::erase(now, "profile.tar.zst");
      EXPECT_EQ(now, before);
      fs::remove(archivePath());
    }
  }
};

TEST_F(TreeArchive, ATreeIsUnpackedAsItWasWrittenWithoutWhatIsLeftOut) {
  const fs::path tree = root() / "tree";
  writeText(tree / "Local State", "{\"profile\":1}");
  writeText(tree / "Default" / "Cookies", std::string(200000, 'c'));
  writeText(tree / "Default" / "Cache" / "data_0", "cached");
  writeText(tree / "Default" / u8path("中文 名.txt"), "名字");
  fs::create_directories(tree / "Default" / "Empty");
  const bool links = makeLink("Cookies", tree / "Default" / "Cookies-link");
  if (links) makeLink("host-1234", tree / "SingletonLock");
  std::vector<platform::ArchiveProgress> seen;
  const auto written = platform::writeTreeArchive(
      text(archivePath()), text(tree), kManifest, R"({"format":1})",
      [](std::string_view path) { return path == "Default/Cache" || path == "SingletonLock"; },
      [&](const platform::ArchiveProgress& p) {
        seen.push_back(p);
        return true;
      });
  ASSERT_TRUE(written) << written.error().error.text;
  // The link is left out and counted; the lock the caller leaves out is not counted.
  EXPECT_EQ(written->links, links ? 1u : 0u);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().bytesDone, seen.back().bytesTotal);
  EXPECT_EQ(seen.back().filesDone, seen.back().filesTotal);
  EXPECT_EQ(seen.back().bytesTotal, 200000u + 13u + 6u);

  // Names as UTF-8 with '/' between elements whichever system wrote them, the caller's record
  // first and a directory before what it holds.
  const std::vector<std::string> stored = entryNames(archivePath());
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.front(), kManifest);
  EXPECT_LT(std::find(stored.begin(), stored.end(), "Default/"),
            std::find(stored.begin(), stored.end(), "Default/Empty/"));
  std::vector<std::string> names{kManifest,    "Default/", "Default/Cookies", "Default/Empty/", "Default/中文 名.txt",
                                 "Local State"};
  std::sort(names.begin(), names.end());
  std::vector<std::string> sorted = stored;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, names);

  const auto manifest = platform::readFirstEntry(text(archivePath()), kManifest, 1 << 20);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(*manifest, R"({"format":1})");

  const fs::path copy = root() / "copy";
  const auto unpacked = platform::unpackTreeArchive(text(archivePath()), text(copy), 1 << 30, 1000, nullptr);
  ASSERT_TRUE(unpacked) << unpacked.error().error.text;
  std::vector<std::string> expected = treeOf(tree);
  std::erase_if(expected, [](const std::string& line) {
    return line.starts_with("Default/Cache ") || line.starts_with("Default/Cache/") ||
           line.starts_with("SingletonLock") || line.starts_with("Default/Cookies-link");
  });
  EXPECT_EQ(treeOf(copy), expected);
  // Nothing beside the target but what was there.
  EXPECT_EQ(around(), (std::vector<std::string>{"bin", "config", "copy", "data-home", "etc", "home", "profile.tar.zst",
                                                "share", "tree", "work"}));
}

// What Linux writes: UTF-8 names, nested directories.
TEST_F(TreeArchive, AnArchiveAsLinuxWritesItUnpacksWithItsNames) {
  writeRaw({dir("Default/"), dir("Default/中文 目录/"), file("Default/中文 目录/历史.txt", "记录"), dir("Default/a/"),
            dir("Default/a/b/"), file("Default/a/b/深.txt", "深"), file("Local State", "{}")});
  const fs::path copy = root() / "copy";
  const auto unpacked = platform::unpackTreeArchive(text(archivePath()), text(copy), 1 << 20, 1000, nullptr);
  ASSERT_TRUE(unpacked) << unpacked.error().error.text;
  EXPECT_EQ(readText(copy / "Default" / u8path("中文 目录") / u8path("历史.txt")), "记录");
  EXPECT_EQ(readText(copy / "Default" / "a" / "b" / u8path("深.txt")), "深");
  EXPECT_EQ(readText(copy / "Local State"), "{}");
}

// Larger than one compression job, many of the archive file's write blocks and several steps of
// its writeback: what does not compress (random bytes) makes the archive as large as the tree.
TEST_F(TreeArchive, AnArchiveOfManyWriteBlocksComesBackByteForByte) {
  const fs::path tree = root() / "tree";
  std::mt19937_64 random(23);
  const auto noise = [&](std::size_t size) {
    std::string bytes(size + 8, '\0');
    for (std::size_t at = 0; at < size; at += 8) {
      const std::uint64_t word = random();
      std::memcpy(bytes.data() + at, &word, 8);
    }
    bytes.resize(size);
    return bytes;
  };
  writeText(tree / "Default" / "IndexedDB" / "blob", noise(20u << 20));
  writeText(tree / "Default" / "History", std::string(3u << 20, 'h') + noise(1u << 20));
  for (int i = 0; i < 300; ++i) writeText(tree / "Extensions" / ("f" + std::to_string(i)), noise(1000 + 37 * i));
  std::uint64_t told = 0;
  const auto written = platform::writeTreeArchive(text(archivePath()), text(tree), kManifest, "{}", nullptr,
                                                  [&](const platform::ArchiveProgress& p) {
                                                    told = p.bytesDone;
                                                    return true;
                                                  });
  ASSERT_TRUE(written) << written.error().error.text;
  EXPECT_EQ(told, (20u << 20) + (4u << 20) + 300u * 1000u + 37u * (299u * 300u / 2u));
  EXPECT_GT(fs::file_size(archivePath()), 20u << 20);

  const fs::path copy = root() / "copy";
  const auto unpacked = platform::unpackTreeArchive(text(archivePath()), text(copy), 1ull << 30, 1000, nullptr);
  ASSERT_TRUE(unpacked) << unpacked.error().error.text;
  EXPECT_TRUE(treeOf(copy) == treeOf(tree));  // not printed: 25 MB of bytes
}

TEST_F(TreeArchive, HostileEntriesAreRefusedByNameAndNothingIsLeftAnywhere) {
  const std::u8string generic = (root() / "outside").generic_u8string();
  const std::string outside(generic.begin(), generic.end());
  expectRefused({
      {{file(outside + "/evil", "x")}, ArchiveFailure::Unsafe, outside + "/evil", "absolute"},
      {{file("../outside", "x")}, ArchiveFailure::Unsafe, "../outside", "dotdot"},
      {{file("a/../../outside", "x")}, ArchiveFailure::Unsafe, "a/../../outside", "dotdot"},
      {{file("a//b", "x")}, ArchiveFailure::Unsafe, "a//b", "name"},
      {{file(std::string(256, 'n'), "x")}, ArchiveFailure::Unsafe, std::string(256, 'n'), "name"},
      // Every symbolic link, wherever its text says it leads: one that stays inside by itself
      // leads out through another (the chain), and nothing is ever written through one.
      {{link("up", "../outside")}, ArchiveFailure::Unsafe, "up", "link"},
      {{link("abs", outside)}, ArchiveFailure::Unsafe, "abs", "link"},
      {{link("a/deep", "../../outside")}, ArchiveFailure::Unsafe, "a/deep", "link"},
      {{link("d/s", ".."), link("Default/Cookies", "../d/s/d/s/../../../../outside/victim")},
       ArchiveFailure::Unsafe,
       "d/s",
       "link"},
      {{file("Default/x", "x"), link("Default/one", "two"), link("Default/two", outside)},
       ArchiveFailure::Unsafe,
       "Default/one",
       "link"},
      {{dir("sub"), link("in", "sub"), file("in/x", "x")}, ArchiveFailure::Unsafe, "in", "link"},
      {{link("here", "."), file("here/../../outside", "x")}, ArchiveFailure::Unsafe, "here", "link"},
      {{file("f", "x"), file("f/x", "x")}, ArchiveFailure::Unsafe, "f/x", "through"},
      {{file("a", "x"), hard("h", "a")}, ArchiveFailure::Unsafe, "h", "hardlink"},
      {{hard("h", outside)}, ArchiveFailure::Unsafe, "h", "hardlink"},
      {{special("dev", AE_IFCHR)}, ArchiveFailure::Unsafe, "dev", "special"},
      {{special("fifo", AE_IFIFO)}, ArchiveFailure::Unsafe, "fifo", "special"},
      {{sized("big", 3000)}, ArchiveFailure::TooLarge, "big", "unpack"},
      {{sized("a", 1500), sized("b", 1500)}, ArchiveFailure::TooLarge, "b", "unpack"},
      // The entry past the limit is refused, whatever it is; the limit itself is not.
      {{dir("d/"), file("d/1", ""), file("d/2", ""), file("d/3", "")},
       ArchiveFailure::TooMany,
       "d/3",
       "unpack",
       false,
       3},
      {{file("1", ""), file("2", ""), file("3", ""), link("4", "1")}, ArchiveFailure::TooMany, "4", "unpack", false, 3},
  });
  // As many entries as the limit unpack.
  writeRaw({dir("d/"), file("d/1", "1"), file("d/2", "2")});
  const fs::path whole = root() / "whole";
  ASSERT_TRUE(platform::unpackTreeArchive(text(archivePath()), text(whole), 2000, 3, nullptr));
  EXPECT_EQ(readText(whole / "d" / "2"), "2");
}

#ifdef _WIN32
std::string many(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// What Windows cannot hold, or would take for a device, a drive or a stream: refused before
// anything is written. Names close to them are kept.
TEST_F(TreeArchive, NamesWindowsCannotHoldAreRefused) {
  expectRefused({
      {{file("CON", "x")}, ArchiveFailure::Unsafe, "CON", "name"},
      {{file("a/nul.txt", "x")}, ArchiveFailure::Unsafe, "a/nul.txt", "name"},
      {{file("Com1", "x")}, ArchiveFailure::Unsafe, "Com1", "name"},
      {{file("LPT9 .log", "x")}, ArchiveFailure::Unsafe, "LPT9 .log", "name"},
      {{file("COM\xC2\xB9", "x")}, ArchiveFailure::Unsafe, "COM\xC2\xB9", "name"},
      {{dir("CONIN$/")}, ArchiveFailure::Unsafe, "CONIN$/", "name"},
      {{file("dot.", "x")}, ArchiveFailure::Unsafe, "dot.", "name"},
      {{file("a /b", "x")}, ArchiveFailure::Unsafe, "a /b", "name"},
      {{file("file:stream", "x")}, ArchiveFailure::Unsafe, "file:stream", "name"},
      {{file("x<y", "x")}, ArchiveFailure::Unsafe, "x<y", "name"},
      {{file("x>y", "x")}, ArchiveFailure::Unsafe, "x>y", "name"},
      {{file("x|y", "x")}, ArchiveFailure::Unsafe, "x|y", "name"},
      {{file("x?y", "x")}, ArchiveFailure::Unsafe, "x?y", "name"},
      {{file("x*y", "x")}, ArchiveFailure::Unsafe, "x*y", "name"},
      {{file("x\"y", "x")}, ArchiveFailure::Unsafe, "x\"y", "name"},
      {{file("tab\there", "x")}, ArchiveFailure::Unsafe, "tab\there", "name"},
      {{file("bad\xFF", "x")}, ArchiveFailure::Unsafe, "bad\xFF", "name"},
      {{file(many("中", 256), "x")}, ArchiveFailure::Unsafe, many("中", 256), "name"},
      {{file("C:evil", "x")}, ArchiveFailure::Unsafe, "C:evil", "absolute"},
      {{file("c:/evil", "x")}, ArchiveFailure::Unsafe, "c:/evil", "absolute"},
      {{file("\\evil", "x")}, ArchiveFailure::Unsafe, "\\evil", "absolute", true},
      {{file("\\\\server\\share\\evil", "x")}, ArchiveFailure::Unsafe, "\\\\server\\share\\evil", "absolute", true},
      {{file("a\\..\\..\\evil", "x")}, ArchiveFailure::Unsafe, "a\\..\\..\\evil", "dotdot", true},
      {{file("dir\\x:y", "x")}, ArchiveFailure::Unsafe, "dir\\x:y", "name", true},
      {{link("drive", "C:/Windows")}, ArchiveFailure::Unsafe, "drive", "link"},
      {{link("back", "..\\..\\outside")}, ArchiveFailure::Unsafe, "back", "link"},
      {{link("stream", "a:b")}, ArchiveFailure::Unsafe, "stream", "link"},
  });

  const std::vector<std::string> close{"CONFIG", "com10", "nul-file", "LPT", "a.b.c", "名字 带空格.txt"};
  std::vector<RawEntry> entries;
  for (const std::string& name : close) entries.push_back(file(name, name));
  writeRaw(entries);
  const fs::path copy = root() / "copy";
  const auto unpacked = platform::unpackTreeArchive(text(archivePath()), text(copy), 1 << 20, 1000, nullptr);
  ASSERT_TRUE(unpacked) << unpacked.error().error.text;
  for (const std::string& name : close) EXPECT_EQ(readText(copy / u8path(name)), name);
}
#endif

TEST_F(TreeArchive, ACancelledOrFailedWritingLeavesNoArchiveAndAnEarlierOneAsItWas) {
  const fs::path tree = root() / "tree";
  for (int i = 0; i < 20; ++i) writeText(tree / ("f" + std::to_string(i)), std::string(100000, 'a'));
  writeText(archivePath(), "an earlier archive");
  int calls = 0;
  const auto cancelled = platform::writeTreeArchive(text(archivePath()), text(tree), kManifest, "{}", nullptr,
                                                    [&](const platform::ArchiveProgress&) { return ++calls < 5; });
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, ArchiveFailure::Cancelled);
  EXPECT_EQ(readText(archivePath()), "an earlier archive");
  const auto missing =
      platform::writeTreeArchive(text(archivePath()), text(root() / "none"), kManifest, "{}", nullptr, nullptr);
  EXPECT_FALSE(missing);
  EXPECT_EQ(around(), (std::vector<std::string>{"bin", "config", "data-home", "etc", "home", "profile.tar.zst", "share",
                                                "tree", "work"}));
}

TEST_F(TreeArchive, OnlyAnArchiveWithTheExpectedFirstEntryIsOurs) {
  writeText(archivePath(), "not an archive at all");
  EXPECT_EQ(platform::readFirstEntry(text(archivePath()), kManifest, 1024).error().kind, ArchiveFailure::NotOurs);
  EXPECT_EQ(platform::readFirstEntry(text(root() / "missing"), kManifest, 1024).error().kind, ArchiveFailure::Io);
  writeRaw({});
  EXPECT_EQ(platform::readFirstEntry(text(archivePath()), "other.json", 1024).error().kind, ArchiveFailure::NotOurs);
  EXPECT_EQ(platform::readFirstEntry(text(archivePath()), kManifest, 1).error().kind, ArchiveFailure::NotOurs);
  EXPECT_EQ(*platform::readFirstEntry(text(archivePath()), kManifest, 1024), "{}");
}

// A copy takes the tree's directories and files, and leaves out what is left out and every link
// (where the system makes links), inside or out, whose target it never enters, counting the
// links; the measure counts what the copy holds.
TEST_F(TreeArchive, ACopyHoldsTheTreeWithoutWhatIsLeftOutOrAnyLink) {
  const fs::path tree = root() / "tree";
  writeText(tree / "Default" / "Preferences", "{}");
  writeText(tree / "Default" / u8path("书签"), "bookmarks");
  writeText(tree / "Default" / "Cache" / "data_0", "cached");
  fs::create_directories(tree / "Default" / "Empty");
  writeText(root() / "elsewhere" / "secret", "not to be copied");
  const bool links = makeLink("Preferences", tree / "Default" / "Preferences.link");
  if (links) makeLink(root() / "elsewhere", tree / "Default" / "escape", true);
  const auto leftOut = [](std::string_view path) { return path == "Default/Cache"; };

  const auto size = platform::measureTree(text(tree), leftOut);
  ASSERT_TRUE(size) << size.error().text;
  EXPECT_EQ(size->files, 2u);
  EXPECT_EQ(size->bytes, 2u + 9u);

  const fs::path copy = root() / "copy";
  platform::ArchiveProgress last;
  const auto copied = platform::copyTree(text(tree), text(copy), leftOut, [&](const platform::ArchiveProgress& p) {
    last = p;
    return true;
  });
  ASSERT_TRUE(copied) << copied.error().error.text;
  EXPECT_EQ(copied->links, links ? 2u : 0u);
  std::vector<std::string> expected{"Default d", "Default/Empty d", "Default/Preferences f:{}",
                                    "Default/书签 f:bookmarks"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(treeOf(copy), expected);
  EXPECT_EQ(last.filesDone, 2u);
  EXPECT_EQ(last.bytesDone, last.bytesTotal);

  EXPECT_FALSE(platform::measureTree(text(root() / "none"), nullptr));
  const auto missing = platform::copyTree(text(root() / "none"), text(root() / "copy2"), nullptr, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ArchiveFailure::Io);
}

#ifdef _WIN32
// A process id that runs no process: that of a child that has ended (this program, asked to run
// no test) and been waited for.
std::string endedProcess() {
  const std::wstring self = testsupport::thisProgram().wstring();
  std::wstring command = L"\"" + self + L"\" --gtest_filter=-*";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Without a console: under Wine the host of a console made for it could outlive it.
  if (!::CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &startup, &process)) {
    return "0";
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return std::to_string(process.dwProcessId);
}
// Another process that runs: the first of the system's list that is neither this one nor the idle
// process.
std::string runningProcess() {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  std::string found = "0";
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID != 0 && entry.th32ProcessID != ::GetCurrentProcessId()) {
      found = std::to_string(entry.th32ProcessID);
      break;
    }
  }
  ::CloseHandle(snapshot);
  return found;
}
#else
// A process id that runs no process: that of a child that has ended and been waited for.
std::string endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return std::to_string(child);
}
std::string runningProcess() { return std::to_string(::getppid()); }
#endif

TEST_F(TreeArchive, WhatAKilledWritingOrUnpackingLeftIsRemovedByTheNextOneButNotWhatARunningOneHas) {
  const fs::path tree = root() / "tree";
  writeText(tree / "Cookies", "c");
  const std::string dead = endedProcess(), alive = runningProcess();
  ASSERT_NE(dead, "0");
  ASSERT_NE(alive, "0");
  const std::string archive = text(archivePath().filename());
  writeText(root() / (archive + ".partial-" + dead + "-1"), "half an archive");
  writeText(root() / (archive + ".partial-" + alive + "-1"), "another program's");
  writeText(root() / (archive + ".partial-notes"), "not ours");
  const auto written = platform::writeTreeArchive(text(archivePath()), text(tree), kManifest, "{}", nullptr, nullptr);
  ASSERT_TRUE(written) << written.error().error.text;
  EXPECT_FALSE(fs::exists(root() / (archive + ".partial-" + dead + "-1")));
  EXPECT_TRUE(fs::exists(root() / (archive + ".partial-" + alive + "-1")));
  EXPECT_TRUE(fs::exists(root() / (archive + ".partial-notes")));

  writeText(root() / ("unpacked.partial-" + dead + "-3") / "Default" / "Cookies", "half a profile");
  ASSERT_TRUE(platform::unpackTreeArchive(text(archivePath()), text(root() / "unpacked"), 1 << 20, 1000, nullptr));
  EXPECT_FALSE(fs::exists(root() / ("unpacked.partial-" + dead + "-3")));
  EXPECT_EQ(readText(root() / "unpacked" / "Cookies"), "c");
}

}  // namespace
}  // namespace lumoset
