// Moving whole directories away: the trash, a rename that never replaces, a removal for good
// that stays inside its tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/removal.h"
#include "platform/trash.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::writeText;

// The tests mix bare relative names with paths built on work(), for example "victim" and work() /
// "victim", so they rely on work() being the current directory.
class RemovalTest : public testsupport::SandboxTest {};

TEST_F(RemovalTest, RenameNeverReplacesWhatIsThere) {
  fs::create_directories("a/inner");
  fs::create_directories("taken");
  writeText("taken/keep", "mine");

  // The target holds a file, so the checks below can show that a refusal leaves both sides as they
  // were: the source with its inner directory, the target with its content.
  const Result<void> refused = platform::renameNoReplace("a", "taken");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().err, EEXIST);
  EXPECT_TRUE(fs::exists("a/inner"));
  EXPECT_EQ(readText("taken/keep"), "mine");

  writeText("file", "x");
  EXPECT_FALSE(platform::renameNoReplace("a", "file").ok()) << "a file is not replaced either";

  // The same source now moves to a free name, which also shows that neither refusal above consumed
  // it.
  ASSERT_TRUE(platform::renameNoReplace("a", "b").ok());
  EXPECT_TRUE(fs::exists("b/inner"));
  EXPECT_FALSE(fs::exists("a"));
}

TEST_F(RemovalTest, RemovalForGoodNeverFollowsALinkOutOfTheTree) {
  fs::create_directories("outside/deep");
  writeText("outside/deep/precious", "keep me");
  fs::create_directories("victim/sub/subsub");
  writeText("victim/file", "1");
  writeText("victim/sub/subsub/file", "2");
  // Link targets are absolute because a relative one would resolve from the link's own directory,
  // not from work(). The dangling link has no target to inspect, so it must be removed as a name.
  fs::create_symlink(work() / "outside", "victim/link-to-dir");
  fs::create_symlink(work() / "outside/deep/precious", "victim/sub/link-to-file");
  fs::create_symlink("nowhere", "victim/dangling");

  const Result<void> removed = platform::removeTree((work() / "victim").string());
  ASSERT_TRUE(removed.ok()) << removed.error().text;
  // symlink_status looks at the name itself; plain exists would follow a link and report a
  // dangling one as absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status("victim")));
  EXPECT_EQ(readText("outside/deep/precious"), "keep me");

  // The tree itself given as a link is refused, and what it leads to stays.
  fs::create_symlink(work() / "outside", "alias");
  EXPECT_FALSE(platform::removeTree((work() / "alias").string()).ok());
  EXPECT_TRUE(fs::exists("outside/deep/precious"));
}

TEST_F(RemovalTest, TheTrashKeepsWhatItTakesWhereTheUserCanRestoreIt) {
  // The trash of the sandbox's own home, on the same file system as the directory trashed.
  const fs::path home = root() / "data-home";
  fs::create_directories("profile/Default");
  writeText("profile/Default/Preferences", "{}");

  const Result<void> trashed = platform::moveToTrash((work() / "profile").string());
  ASSERT_TRUE(trashed.ok()) << trashed.error().text;
  EXPECT_FALSE(fs::exists("profile"));
  EXPECT_EQ(readText(home / "Trash/files/profile/Default/Preferences"), "{}");
  const std::string info = readText(home / "Trash/info/profile.trashinfo");
  // The trash format percent-encodes Path, so this plain match holds only while work() has no
  // characters that need encoding.
  EXPECT_NE(info.find("Path=" + (work() / "profile").string()), std::string::npos) << info;

  // A missing source is an error too, but must not be classed as having no trash available.
  const Result<void> missing = platform::moveToTrash((work() / "gone").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(platform::trashUnavailable(missing.error()));
}

TEST_F(RemovalTest, WhereNoTrashCanTakeItNothingChanges) {
  // GIO keeps no trash on the system's own mounts such as /dev/shm.
  const fs::path shm = "/dev/shm";
  if (!fs::is_directory(shm)) GTEST_SKIP() << "no /dev/shm here";
  // mkdtemp fills in the X's in place, so this must be a writable array; afterwards it holds the
  // directory's real name.
  char pattern[] = "/dev/shm/lumoset-trash-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path victim = fs::path(pattern) / "profile";
  fs::create_directories(victim);
  writeText(victim / "data", "x");

  const Result<void> trashed = platform::moveToTrash(victim.string());
  // Outcomes are saved before the cleanup, and the assertions come after it, since a failing
  // ASSERT returns at once and would leave the directory behind in /dev/shm.
  const bool unavailable = !trashed.ok() && platform::trashUnavailable(trashed.error());
  std::error_code ec;
  const bool stayed = fs::exists(victim / "data");
  fs::remove_all(pattern, ec);
  ASSERT_FALSE(trashed.ok()) << "/dev/shm took the file into a trash";
  EXPECT_TRUE(unavailable) << trashed.error().text;
  EXPECT_TRUE(stayed);
}

}  // namespace
}  // namespace lumoset
