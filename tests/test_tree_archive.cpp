// Tree archives: a tree written and unpacked whole (what is left out stays out), hostile
// archives refused entry by entry with nothing written outside and nothing left behind, and a
// writing that is cancelled leaving no archive.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/tree_archive.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using platform::ArchiveFailure;
using testsupport::readText;
using testsupport::writeText;

constexpr char kManifest[] = "manifest.json";

// Every path below root with what it is: "d" a directory, "f:<content>" a file, "l:<target>"
// a link.
std::vector<std::string> treeOf(const fs::path& root) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), root).generic_string();
    if (it->is_symlink()) {
      out.push_back(relative + " l:" + fs::read_symlink(it->path()).string());
    } else if (it->is_directory()) {
      out.push_back(relative + " d");
    } else {
      out.push_back(relative + " f:" + readText(it->path()));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

class TreeArchive : public testsupport::SandboxTest {
 protected:
  fs::path root() const { return sandbox.root(); }
  fs::path archivePath() const { return root() / "profile.tar.zst"; }

  // An archive of the caller's own making, entry by entry, as a hostile one would be made.
  struct RawEntry {
    std::string name;
    mode_t type = AE_IFREG;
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
  static RawEntry special(std::string name, mode_t type) { return {std::move(name), type, "", "", "", -1}; }

  void writeRaw(const std::vector<RawEntry>& entries) {
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_zstd(a);
    ASSERT_EQ(archive_write_open_filename(a, archivePath().c_str()), ARCHIVE_OK);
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
      if (raw.type == AE_IFCHR) archive_entry_set_rdev(e, makedev(1, 3));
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

  // The names in the sandbox's root and in the folder beside it that unpacking must not touch.
  std::vector<std::string> around() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(TreeArchive, ATreeIsUnpackedAsItWasWrittenWithoutWhatIsLeftOut) {
  const fs::path tree = root() / "tree";
  writeText(tree / "Local State", "{\"profile\":1}");
  writeText(tree / "Default" / "Cookies", std::string(200000, 'c'));
  writeText(tree / "Default" / "Cache" / "data_0", "cached");
  writeText(tree / "Default" / "中文 名.txt", "名字");
  fs::create_directories(tree / "Default" / "Empty");
  fs::create_symlink("Cookies", tree / "Default" / "Cookies-link");
  fs::create_symlink("host-1234", tree / "SingletonLock");
  std::vector<platform::ArchiveProgress> seen;
  const auto written = platform::writeTreeArchive(
      archivePath().string(), tree.string(), kManifest, R"({"format":1})",
      [](std::string_view path) { return path == "Default/Cache" || path == "SingletonLock"; },
      [&](const platform::ArchiveProgress& p) {
        seen.push_back(p);
        return true;
      });
  ASSERT_TRUE(written) << written.error().error.text;
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().bytesDone, seen.back().bytesTotal);
  EXPECT_EQ(seen.back().filesDone, seen.back().filesTotal);
  EXPECT_EQ(seen.back().bytesTotal, 200000u + 13u + 6u);

  const auto manifest = platform::readFirstEntry(archivePath().string(), kManifest, 1 << 20);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(*manifest, R"({"format":1})");

  const fs::path copy = root() / "copy";
  const auto unpacked = platform::unpackTreeArchive(archivePath().string(), copy.string(), 1 << 30, nullptr);
  ASSERT_TRUE(unpacked) << unpacked.error().error.text;
  std::vector<std::string> expected = treeOf(tree);
  std::erase_if(expected, [](const std::string& line) {
    return line.starts_with("Default/Cache ") || line.starts_with("Default/Cache/") ||
           line.starts_with("SingletonLock");
  });
  EXPECT_EQ(treeOf(copy), expected);
  // Nothing beside the target but what was there.
  EXPECT_EQ(around(), (std::vector<std::string>{"bin", "config", "copy", "data-home", "etc", "home", "profile.tar.zst",
                                                "share", "tree", "work"}));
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
  const auto written = platform::writeTreeArchive(archivePath().string(), tree.string(), kManifest, "{}", nullptr,
                                                  [&](const platform::ArchiveProgress& p) {
                                                    told = p.bytesDone;
                                                    return true;
                                                  });
  ASSERT_TRUE(written) << written.error().error.text;
  EXPECT_EQ(told, (20u << 20) + (4u << 20) + 300u * 1000u + 37u * (299u * 300u / 2u));
  EXPECT_GT(fs::file_size(archivePath()), 20u << 20);

  const fs::path copy = root() / "copy";
  const auto unpacked = platform::unpackTreeArchive(archivePath().string(), copy.string(), 1ull << 30, nullptr);
  ASSERT_TRUE(unpacked) << unpacked.error().error.text;
  EXPECT_TRUE(treeOf(copy) == treeOf(tree));  // not printed: 25 MB of bytes
}

TEST_F(TreeArchive, HostileEntriesAreRefusedByNameAndNothingIsLeftAnywhere) {
  struct Case {
    std::vector<RawEntry> entries;
    ArchiveFailure kind;
    std::string entry;  // the entry the refusal names
  };
  const std::string outside = (root() / "outside").string();
  const Case cases[] = {
      {{file(outside + "/evil", "x")}, ArchiveFailure::Unsafe, outside + "/evil"},
      {{file("../outside", "x")}, ArchiveFailure::Unsafe, "../outside"},
      {{file("a/../../outside", "x")}, ArchiveFailure::Unsafe, "a/../../outside"},
      {{file("a//b", "x")}, ArchiveFailure::Unsafe, "a//b"},
      {{file(std::string(256, 'n'), "x")}, ArchiveFailure::Unsafe, std::string(256, 'n')},
      {{link("up", "../outside")}, ArchiveFailure::Unsafe, "up"},
      {{link("abs", outside)}, ArchiveFailure::Unsafe, "abs"},
      {{link("a/deep", "../../outside")}, ArchiveFailure::Unsafe, "a/deep"},
      // A link that stays inside is kept, but nothing is written through it.
      {{dir("sub"), link("in", "sub"), file("in/x", "x")}, ArchiveFailure::Unsafe, "in/x"},
      {{file("a", "x"), hard("h", "a")}, ArchiveFailure::Unsafe, "h"},
      {{hard("h", outside)}, ArchiveFailure::Unsafe, "h"},
      {{special("dev", AE_IFCHR)}, ArchiveFailure::Unsafe, "dev"},
      {{special("fifo", AE_IFIFO)}, ArchiveFailure::Unsafe, "fifo"},
      {{sized("big", 3000)}, ArchiveFailure::TooLarge, "big"},
      {{sized("a", 1500), sized("b", 1500)}, ArchiveFailure::TooLarge, "b"},
  };
  const std::vector<std::string> before = around();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    writeRaw(c.entries);
    const fs::path target = root() / "target";
    const auto unpacked = platform::unpackTreeArchive(archivePath().string(), target.string(), 2000, nullptr);
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error().kind, c.kind) << unpacked.error().error.text;
    EXPECT_EQ(unpacked.error().error.path, c.entry);
    if (c.kind == ArchiveFailure::Unsafe) {
      EXPECT_FALSE(unpacked.error().error.op.empty());
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "outside")));
    std::vector<std::string> now = around();
    std::erase(now, "profile.tar.zst");
    EXPECT_EQ(now, before);
    fs::remove(archivePath());
  }
}

TEST_F(TreeArchive, ACancelledOrFailedWritingLeavesNoArchiveAndAnEarlierOneAsItWas) {
  const fs::path tree = root() / "tree";
  for (int i = 0; i < 20; ++i) writeText(tree / ("f" + std::to_string(i)), std::string(100000, 'a'));
  writeText(archivePath(), "an earlier archive");
  int calls = 0;
  const auto cancelled = platform::writeTreeArchive(archivePath().string(), tree.string(), kManifest, "{}", nullptr,
                                                    [&](const platform::ArchiveProgress&) { return ++calls < 5; });
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, ArchiveFailure::Cancelled);
  EXPECT_EQ(readText(archivePath()), "an earlier archive");
  const auto missing =
      platform::writeTreeArchive(archivePath().string(), (root() / "none").string(), kManifest, "{}", nullptr, nullptr);
  EXPECT_FALSE(missing);
  EXPECT_EQ(around(), (std::vector<std::string>{"bin", "config", "data-home", "etc", "home", "profile.tar.zst", "share",
                                                "tree", "work"}));
}

TEST_F(TreeArchive, OnlyAnArchiveWithTheExpectedFirstEntryIsOurs) {
  writeText(archivePath(), "not an archive at all");
  EXPECT_EQ(platform::readFirstEntry(archivePath().string(), kManifest, 1024).error().kind, ArchiveFailure::NotOurs);
  EXPECT_EQ(platform::readFirstEntry((root() / "missing").string(), kManifest, 1024).error().kind, ArchiveFailure::Io);
  writeRaw({});
  EXPECT_EQ(platform::readFirstEntry(archivePath().string(), "other.json", 1024).error().kind, ArchiveFailure::NotOurs);
  EXPECT_EQ(platform::readFirstEntry(archivePath().string(), kManifest, 1).error().kind, ArchiveFailure::NotOurs);
  EXPECT_EQ(*platform::readFirstEntry(archivePath().string(), kManifest, 1024), "{}");
}

}  // namespace
}  // namespace lumoset

namespace lumoset {
namespace {

// A process id that runs no process: that of a child that has ended and been waited for.
pid_t endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST_F(TreeArchive, WhatAKilledWritingOrUnpackingLeftIsRemovedByTheNextOneButNotWhatARunningOneHas) {
  const fs::path tree = root() / "tree";
  writeText(tree / "Cookies", "c");
  const std::string dead = std::to_string(endedProcess()), alive = std::to_string(::getppid());
  const std::string archive = archivePath().filename().string();
  writeText(root() / (archive + ".partial-" + dead + "-1"), "half an archive");
  writeText(root() / (archive + ".partial-" + alive + "-1"), "another program's");
  writeText(root() / (archive + ".partial-notes"), "not ours");
  ASSERT_TRUE(platform::writeTreeArchive(archivePath().string(), tree.string(), kManifest, "{}", nullptr, nullptr));
  EXPECT_FALSE(fs::exists(root() / (archive + ".partial-" + dead + "-1")));
  EXPECT_TRUE(fs::exists(root() / (archive + ".partial-" + alive + "-1")));
  EXPECT_TRUE(fs::exists(root() / (archive + ".partial-notes")));

  writeText(root() / ("unpacked.partial-" + dead + "-3") / "Default" / "Cookies", "half a profile");
  ASSERT_TRUE(platform::unpackTreeArchive(archivePath().string(), (root() / "unpacked").string(), 1 << 20, nullptr));
  EXPECT_FALSE(fs::exists(root() / ("unpacked.partial-" + dead + "-3")));
  EXPECT_EQ(readText(root() / "unpacked" / "Cookies"), "c");
}

}  // namespace
}  // namespace lumoset
