// Windows: the Recycle Bin. What goes there leaves its place whole and nothing beside it is
// touched; what is not there, or a pattern, fails as missing, not as a missing bin; and where
// no bin takes the item it stays as it was, never deleted for good.
//
// Under Wine the bin is the freedesktop.org trash of the Unix user: $XDG_DATA_HOME/Trash when
// that variable holds an absolute Unix path, else .local/share/Trash below WINEHOMEDIR (the
// Unix home). Wine's shell reads both once per process, at its first use of the trash (each
// case here is a process of its own under CTest); each case points both into its sandbox, so
// nothing lands in the real user's trash. On Windows the items go to the user's real bin.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/trash.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using testsupport::treeOf;
using testsupport::u8path;
using testsupport::u8string;
using testsupport::underWine;

// The number of items in the bin of the drive that holds path.
long long binItems(const fs::path& path) {
  SHQUERYRBINFO info{};
  info.cbSize = sizeof info;
  if (FAILED(::SHQueryRecycleBinW(path.root_path().c_str(), &info))) return -1;
  return info.i64NumItems;
}

class Trash : public testsupport::SandboxTest {
 protected:
  void SetUp() override {
    if (underWine()) {
      static bool trashUsed = false;
      if (std::exchange(trashUsed, true)) {
        GTEST_SKIP() << "Wine's shell has taken the trash of an earlier case of this process; each case needs a "
                        "process of its own, as CTest gives it";
      }
      trash_ = root() / "data-home" / "Trash";
      const std::string dataHome = testsupport::unixPathUnderWine(root() / "data-home");
      ASSERT_EQ(dataHome.rfind('/', 0), 0u) << dataHome;
      sandbox.setText("XDG_DATA_HOME", dataHome);
      sandbox.setText("WINEHOMEDIR", "\\??\\" + u8string(root() / "home"));
    }
  }

  fs::path trash_;  // under Wine
};

TEST_F(Trash, AnItemGoesToTheBinWholeAndNothingElseMoves) {
  struct Case {
    const char* name;
    std::string item;  // as given to moveToTrash
    fs::path place;
  };
  const fs::path team = root() / "团队 a";
  testsupport::writeText(team / "a.txt", "a");
  testsupport::writeText(team / "sub" / "b.txt", "b");
  testsupport::writeText(work() / "notes.txt", "notes");
  const fs::path profile = root() / "profile";
  testsupport::writeText(profile / "Default" / "Preferences", "{}");
  testsupport::writeText(root() / "keep.txt", "keep");
  const std::vector<Case> cases = {
      {"a directory by its absolute path", u8string(team), team},
      {"a file relative to the working directory", "notes.txt", work() / "notes.txt"},
      {"a directory written with slashes", profile.generic_string(), profile},
  };

  const long long itemsBefore = underWine() ? 0 : binItems(root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool directory = fs::is_directory(c.place);
    const std::vector<std::string> tree = directory ? treeOf(c.place) : std::vector<std::string>{};
    const std::string content = directory ? std::string() : testsupport::readText(c.place);

    const Result<void> moved = platform::moveToTrash(c.item);
    ASSERT_TRUE(moved.ok()) << moved.error().text;
    EXPECT_FALSE(fs::exists(c.place));
    if (underWine()) {
      const fs::path inBin = trash_ / "files" / c.place.filename();
      if (directory) {
        EXPECT_EQ(treeOf(inBin), tree);
      } else {
        EXPECT_EQ(testsupport::readText(inBin), content);
      }
      const std::string info = testsupport::readText(trash_ / "info" / (c.place.filename().wstring() + L".trashinfo"));
      EXPECT_EQ(info.rfind("[Trash Info]\nPath=/", 0), 0u) << info;
    }
  }
  if (!underWine()) {
    EXPECT_EQ(binItems(root()), itemsBefore + static_cast<long long>(cases.size()));
  }
  EXPECT_EQ(testsupport::readText(root() / "keep.txt"), "keep");
}

TEST_F(Trash, WhatIsNotThereFailsAsMissingNotAsAMissingBin) {
  testsupport::writeText(root() / "files" / "a.txt", "a");
  testsupport::writeText(root() / "files" / "b.txt", "b");
  const std::vector<std::string> before = treeOf(root() / "files");
  const std::vector<std::string> paths = {
      u8string(root() / "missing"), u8string(root() / "missing" / "below"),
      u8string(root() / "files" / "*.txt"),  // the shell would take it for a pattern
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const Result<void> moved = platform::moveToTrash(path);
    ASSERT_FALSE(moved.ok());
    EXPECT_FALSE(platform::trashUnavailable(moved.error()));
    EXPECT_EQ(moved.error().op, "trash");
    EXPECT_EQ(moved.error().path, path);
    EXPECT_NE(moved.error().err, 0);
  }
  EXPECT_EQ(platform::moveToTrash(paths[0]).error().err, ENOENT);
  EXPECT_EQ(treeOf(root() / "files"), before);
}

TEST_F(Trash, WhereNoBinTakesTheItemItStaysAsItWas) {
  if (!underWine()) {
    GTEST_SKIP() << "a drive without a Recycle Bin takes a removable or network drive here; under Wine a trash "
                    "that cannot be made stands for it";
  }
  // The trash would be made below a regular file: it cannot be, and Wine's shell, told to
  // recycle, would delete for good.
  testsupport::writeText(root() / "blocker", "");
  sandbox.setText("XDG_DATA_HOME", testsupport::unixPathUnderWine(root() / "blocker") + "/below");
  const fs::path profile = root() / "profile";
  testsupport::writeText(profile / "Default" / "Preferences", "{}");
  const std::vector<std::string> before = treeOf(profile);

  const Result<void> moved = platform::moveToTrash(u8string(profile));
  ASSERT_FALSE(moved.ok());
  EXPECT_TRUE(platform::trashUnavailable(moved.error())) << moved.error().text;
  EXPECT_EQ(moved.error().path, u8string(profile));
  ASSERT_TRUE(fs::exists(profile));
  EXPECT_EQ(treeOf(profile), before);
}

}  // namespace
}  // namespace lumoset
