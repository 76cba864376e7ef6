// Windows: moving and removing whole directories. A rename never replaces what is at its
// target; a removal takes nested and read-only entries, goes on past what it cannot remove and
// names it, and removes a junction or a directory link inside as the link, leaving its target.
#include <windows.h>

#include <winioctl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/removal.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

using ::testing::StartsWith;
using testsupport::u8path;
using testsupport::u8string;
using testsupport::writeText;
namespace fs = std::filesystem;

// Builds real entries on disk, calls platform::removeTree or platform::renameNoReplace on them,
// then checks both the returned error fields and what is left. The free helpers prepare what plain
// file writing cannot: read-only attributes, paths past MAX_PATH, junctions and directory links.
// They call Win32 directly, so the setup does not lean on the functions under test. A result's
// ok() is asserted before its error() is compared, and handles a test opens are closed before it
// looks at the disk again.
class WindowsRemoval : public testsupport::SandboxTest {};

// Adds the bit to the attributes already there instead of overwriting them. On a link both calls
// act on the link, not its target. A failed ASSERT returns from this helper alone; the calling
// test runs on, marked as failed.
void makeReadOnly(const fs::path& path) {
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), ::GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY));
}

// The long form of an absolute path, for the entries deeper than MAX_PATH.
std::wstring longForm(const fs::path& path) { return L"\\\\?\\" + path.wstring(); }

// Any failure to read the attributes counts as absent. Given a longForm path, it also answers for
// entries that plain Win32 paths are too short to reach.
bool existsLong(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST_F(WindowsRemoval, RemovesANestedTreeWithReadOnlyEntriesAndNothingBeside) {
  const fs::path tree = root() / "tree";
  writeText(tree / "a.txt", "a");
  writeText(tree / "sub" / "b.txt", "b");
  writeText(tree / "sub" / "deeper" / "c.txt", "c");
  writeText(tree / u8path("数据 ü") / u8path("文件.txt"), "d");
  fs::create_directories(tree / "empty");
  // DeleteFileW refuses a read-only file and RemoveDirectoryW a read-only directory, so both kinds
  // are covered, including a read-only file inside a read-only directory.
  makeReadOnly(tree / "a.txt");
  makeReadOnly(tree / "sub" / "deeper" / "c.txt");
  makeReadOnly(tree / "sub" / "deeper");
  makeReadOnly(tree / "empty");
  // A branch deeper than MAX_PATH, with a read-only file at its end.
  std::wstring deep = longForm(tree / "deep");
  ASSERT_TRUE(::CreateDirectoryW(deep.c_str(), nullptr));
  // CreateDirectoryW makes only the last component, so the branch grows one level at a time. Each
  // round adds 41 characters: from a start of 100, eight rounds give 428, well past MAX_PATH
  // (260), while each name stays short enough for the file system.
  while (deep.size() < 400) {
    deep += L"\\" + std::wstring(40, L'd');
    ASSERT_TRUE(::CreateDirectoryW(deep.c_str(), nullptr)) << ::GetLastError();
  }
  const std::wstring deepFile = deep + L"\\end.txt";
  // The read-only attribute given at creation does not limit this handle, only later opens. The
  // handle shares nothing, so it has to be closed before the removal or the file could not be
  // deleted.
  const HANDLE file =
      ::CreateFileW(deepFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);
  // Beside the tree, with a name that begins as the tree's does.
  writeText(root() / "tree-beside" / "keep.txt", "keep");
  writeText(root() / "tree.txt", "keep");

  // The tree is passed in its plain form, without the long prefix, so reaching the deep branch is
  // left to removeTree.
  const Result<void> removed = platform::removeTree(u8string(tree));
  ASSERT_TRUE(removed.ok()) << removed.error().text;
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_FALSE(existsLong(longForm(tree)));
  EXPECT_EQ(testsupport::readText(root() / "tree-beside" / "keep.txt"), "keep");
  EXPECT_EQ(testsupport::readText(root() / "tree.txt"), "keep");
}

TEST_F(WindowsRemoval, RemovesATreeNamedRelatively) {
  writeText(work() / "relative" / "sub" / "a.txt", "a");
  // A bare name resolves against the current directory, so this relies on work() being that
  // directory.
  const Result<void> removed = platform::removeTree("relative");
  ASSERT_TRUE(removed.ok()) << removed.error().text;
  EXPECT_FALSE(fs::exists(work() / "relative"));
  EXPECT_TRUE(fs::exists(work()));
}

TEST_F(WindowsRemoval, GoesOnPastWhatItCannotRemoveAndNamesIt) {
  const fs::path tree = root() / "tree";
  writeText(tree / "a.txt", "a");
  writeText(tree / "sub" / "b.txt", "b");
  writeText(tree / "sub" / "locked.txt", "locked");
  // Sorts after "sub", so a walk in name order meets it only once the locked file has failed. Its
  // absence from the final listing shows that the removal went on.
  writeText(tree / "z" / "c.txt", "c");
  // Held open without leave to delete it, as a running program holds its files.
  const fs::path locked = tree / "sub" / "locked.txt";
  const HANDLE holder = ::CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);

  const std::string treeText = u8string(tree);
  // The holder is closed straight after this call and before any assertion, so a failing one
  // cannot leave the file locked for the listing, the second removal or the cleanup.
  const Result<void> removed = platform::removeTree(treeText);
  ::CloseHandle(holder);
  ASSERT_FALSE(removed.ok());
  // The file, the directory it keeps and the tree's own directory.
  EXPECT_EQ(removed.error().op, "unlink");
  EXPECT_EQ(removed.error().path, u8string(locked));
  EXPECT_EQ(removed.error().err, EACCES);
  EXPECT_THAT(removed.error().text,
              StartsWith("3 entries left in " + treeText + ", first: unlink " + u8string(locked) + ": "));
  // With nothing after the last colon the two sizes would be equal, so this demands that some
  // reason follows the prefix.
  EXPECT_GT(removed.error().text.size(),
            ("3 entries left in " + treeText + ", first: unlink " + u8string(locked) + ": ").size());
  // Everything else went.
  EXPECT_EQ(testsupport::treeOf(tree), (std::vector<std::string>{"sub/", "sub/locked.txt=locked"}));

  // What a partial removal leaves is still an ordinary tree: once the lock is gone, the same call
  // finishes the work.
  const Result<void> again = platform::removeTree(treeText);
  ASSERT_TRUE(again.ok()) << again.error().text;
  EXPECT_FALSE(fs::exists(tree));
}

TEST_F(WindowsRemoval, RefusesWhatIsNoDirectory) {
  writeText(root() / "file.txt", "text");
  const struct {
    const char* name;
    fs::path path;
    int err;
  } cases[] = {
      {"missing", root() / "missing", ENOENT},
      {"a file", root() / "file.txt", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<void> removed = platform::removeTree(u8string(c.path));
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().err, c.err) << removed.error().text;
    // Both cases fail on opening the path given, before anything is removed.
    EXPECT_EQ(removed.error().op, "open");
    EXPECT_EQ(removed.error().path, u8string(c.path));
  }
  EXPECT_EQ(testsupport::readText(root() / "file.txt"), "text");
}

TEST_F(WindowsRemoval, RenameNeverReplacesWhatIsThere) {
  const struct {
    const char* name;
    bool fromDirectory;
    bool toDirectory;
    // Read only when toDirectory is true; for a file target it has no effect.
    bool toEmpty;
  } cases[] = {
      {"a file onto a file", false, false, false},         {"a directory onto an empty directory", true, true, true},
      {"a directory onto a directory", true, true, false}, {"a file onto a directory", false, true, false},
      {"a directory onto a file", true, false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own directory, case-1 to case-5, so nothing left by one can be in the way
    // of the next.
    const fs::path place = root() / ("case-" + std::to_string(++n));
    const fs::path from = place / "from", to = place / u8path("到 目标");
    if (c.fromDirectory)
      writeText(from / "inside.txt", "from");
    else
      writeText(from, "from");
    if (!c.toDirectory)
      writeText(to, "to");
    else if (c.toEmpty)
      fs::create_directories(to);
    else
      writeText(to / "inside.txt", "to");
    // Taken over the parent of both names, so the comparison at the end covers source and target
    // together, contents included.
    const std::vector<std::string> before = testsupport::treeOf(place);

    const Result<void> renamed = platform::renameNoReplace(u8string(from), u8string(to));
    ASSERT_FALSE(renamed.ok());
    // POSIX rename would silently replace a file with a file, or an empty directory with a
    // directory. Here these give EEXIST like the other cases.
    EXPECT_EQ(renamed.error().err, EEXIST) << renamed.error().text;
    EXPECT_EQ(renamed.error().op, "rename");
    EXPECT_EQ(renamed.error().path, u8string(from));
    EXPECT_THAT(renamed.error().text, StartsWith("rename " + u8string(from) + " " + u8string(to) + ": "));
    EXPECT_EQ(testsupport::treeOf(place), before);
  }
}

TEST_F(WindowsRemoval, RenameMovesToAFreeName) {
  writeText(root() / "from" / "inside.txt", "from");
  const fs::path to = root() / u8path("新 名");
  const Result<void> renamed = platform::renameNoReplace(u8string(root() / "from"), u8string(to));
  ASSERT_TRUE(renamed.ok()) << renamed.error().text;
  EXPECT_FALSE(fs::exists(root() / "from"));
  EXPECT_EQ(testsupport::readText(to / "inside.txt"), "from");

  // The first rename has taken "from" away, so now the source is missing while the target name is
  // free.
  const Result<void> missing = platform::renameNoReplace(u8string(root() / "from"), u8string(root() / "other"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().err, ENOENT);
}

// A junction at link to the directory target; false where the system makes none.
bool makeJunction(const fs::path& link, const fs::path& target) {
  // A junction is an empty directory with reparse data set on it, so the directory comes first. An
  // existing entry at link makes this fail.
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  // Backup semantics are needed to open a directory at all; the reparse flag opens the entry
  // itself instead of following it.
  const HANDLE handle = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // The mount point's reparse data: the tag, the data's length, then the substitute name
  // ("\??\C:\...") and the print name, each with its NUL.
  const std::wstring substitute = L"\\??\\" + target.wstring(), print = target.wstring();
  const auto substituteBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  const auto printBytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
  // Offset and length of each name, in bytes, counted from the end of these four words and without
  // the NULs. For the target "C:\t" the substitute name has 8 characters and the print name 4,
  // giving 0, 16, 18, 8.
  const WORD names[4] = {0, substituteBytes, static_cast<WORD>(substituteBytes + sizeof(wchar_t)), printBytes};
  const auto dataBytes = static_cast<WORD>(sizeof names + substituteBytes + printBytes + 2 * sizeof(wchar_t));
  // Eight header bytes come before the counted data: in the same example dataBytes is 8 + 16 + 8 +
  // 4 = 36 and the buffer 44. The zero fill supplies both NULs and the reserved word after the
  // length.
  std::vector<unsigned char> buffer(8 + dataBytes, 0);
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer.data(), &tag, sizeof tag);
  std::memcpy(buffer.data() + 4, &dataBytes, sizeof dataBytes);
  std::memcpy(buffer.data() + 8, names, sizeof names);
  std::memcpy(buffer.data() + 8 + sizeof names, substitute.c_str(), substituteBytes);
  std::memcpy(buffer.data() + 8 + sizeof names + substituteBytes + sizeof(wchar_t), print.c_str(), printBytes);
  DWORD returned = 0;
  const BOOL made = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      nullptr, 0, &returned, nullptr);
  ::CloseHandle(handle);
  // Without its reparse data the entry is a plain directory, which must not stay behind in the
  // tree.
  if (!made) ::RemoveDirectoryW(link.c_str());
  return made && (::GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A directory symbolic link; false where the system (or this user) makes none. Some systems
// answer that they made it and make nothing: the link is checked.
bool makeDirectoryLink(const fs::path& link, const fs::path& target) {
  constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | kAllowUnprivileged)) {
    return false;
  }
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so it is ruled out first; otherwise a link that
  // does not exist would pass the reparse test.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST_F(WindowsRemoval, ALinkInsideIsRemovedAsTheLinkAndItsTargetStays) {
  const fs::path outside = root() / "outside";
  writeText(outside / "precious.txt", "precious");
  writeText(outside / "nested" / "more.txt", "more");
  const fs::path tree = root() / "tree";
  writeText(tree / "a.txt", "a");
  fs::create_directories(tree / "sub");
  std::vector<std::string> made;
  if (makeJunction(tree / "sub" / "junction", outside)) made.push_back("junction");
  if (makeDirectoryLink(tree / "sub" / "link", outside)) made.push_back("directory link");
  // One kind of link is enough to run the test. Having neither is excused under Wine only.
  if (made.empty()) {
    if (testsupport::underWine()) GTEST_SKIP() << "this Wine makes neither a junction nor a directory link";
    FAIL() << "a junction could not be made";
  }
  // A link made read-only itself is removed as well.
  if (fs::exists(tree / "sub" / "link")) makeReadOnly(tree / "sub" / "link");
  const std::vector<std::string> outsideBefore = testsupport::treeOf(outside);

  // A link given as the tree itself is refused.
  const fs::path topLink = tree / "sub" / (made.front() == "junction" ? "junction" : "link");
  // Has to come before the whole tree is removed, while the link still exists.
  const Result<void> refused = platform::removeTree(u8string(topLink));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().err, ELOOP) << refused.error().text;

  const Result<void> removed = platform::removeTree(u8string(tree));
  ASSERT_TRUE(removed.ok()) << removed.error().text;
  EXPECT_FALSE(fs::exists(tree));
  // Had the removal followed a link, the files in outside would be gone from this listing.
  EXPECT_EQ(testsupport::treeOf(outside), outsideBefore);
}

}  // namespace
}  // namespace lumoset
