// Windows: the data home of a start from the Start menu, the Start menu's folder for launchers
// and the home, all from the user's known folders whatever the XDG variables say; directories
// made element by element and entered.
//
// Under Wine the known folders follow neither LOCALAPPDATA nor USERPROFILE as the process sees
// them (they come from the prefix's registry), so the answers are checked against the known
// folders themselves; the variables, the fallback where the system knows no folder, are not
// reached here.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/data_home.h"
#include "support/known_folder.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using testsupport::u8path;
using testsupport::u8string;

using testsupport::knownFolder;

bool isDirectory(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(u8path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

using DataHome = testsupport::SandboxTest;

TEST_F(DataHome, TheUsersKnownFoldersWhateverTheXdgVariablesSay) {
  // The sandbox has pointed HOME and every XDG variable into itself; these count for nothing here.
  sandbox.set("LOCALAPPDATA", root() / "local");
  struct Case {
    const char* name;
    std::function<Result<std::string>()> answer;
    std::string expected;
  } cases[] = {
      {"data home", platform::dataHomeDirectory, knownFolder(FOLDERID_LocalAppData) + "\\Lumoset"},
      {"launchers", platform::applicationsDirectory, knownFolder(FOLDERID_Programs)},
      {"home", platform::homeDirectory, knownFolder(FOLDERID_Profile)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> dir = c.answer();
    ASSERT_TRUE(dir.ok()) << dir.error().text;
    EXPECT_EQ(*dir, c.expected);
    EXPECT_FALSE(dir->starts_with(u8string(root()))) << "not from a variable of the sandbox";
  }
  EXPECT_EQ(platform::configHomeVariable(), "") << "XDG_CONFIG_HOME is set, but Windows has no XDG directories";
}

TEST_F(DataHome, EnteringMakesEveryMissingDirectoryAndEntersTheLast) {
  const fs::path existing = root() / "Local";
  testsupport::writeText(existing / "other.txt", "other");
  // Either separator, and a trailing one.
  const std::string dir = u8string(existing) + "/Lumoset data\\b/Lumoset\\";
  const Result<void> entered = platform::enterDirectory(dir);
  ASSERT_TRUE(entered.ok()) << entered.error().text;
  const fs::path made = existing / "Lumoset data" / "b" / "Lumoset";
  EXPECT_EQ(fs::current_path(), made);
  EXPECT_TRUE(isDirectory(u8string(made)));
  EXPECT_EQ(testsupport::readText(existing / "other.txt"), "other");

  // Once more: all there, left as it is.
  testsupport::writeText(made / "conf.json", "{}");
  fs::current_path(work());
  ASSERT_TRUE(platform::enterDirectory(u8string(made)).ok());
  EXPECT_EQ(fs::current_path(), made);
  EXPECT_EQ(testsupport::readText(made / "conf.json"), "{}");
}

TEST_F(DataHome, MakesLongAndRelativePaths) {
  // Longer than MAX_PATH as a whole.
  std::string deep = u8string(root());
  for (int i = 0; i < 30; ++i) deep += "\\element-" + std::to_string(i);
  ASSERT_GT(deep.size(), static_cast<std::size_t>(MAX_PATH));
  const Result<void> made = platform::makePrivateDirectories(deep);
  ASSERT_TRUE(made.ok()) << made.error().text;
  EXPECT_TRUE(isDirectory("\\\\?\\" + deep));

  // Below the working directory.
  ASSERT_TRUE(platform::makePrivateDirectories("relative\\a/b").ok());
  EXPECT_TRUE(isDirectory(u8string(work() / "relative" / "a" / "b")));
}

TEST_F(DataHome, FailuresNameTheStepAndThePathAndLeaveTheWorkingDirectory) {
  const fs::path file = root() / "file";
  testsupport::writeText(file, "x");
  struct Case {
    fs::path dir;
    fs::path path;  // where it failed
  } cases[] = {{file / "Lumoset", file}, {file, file}, {file / "a" / "b", file}};
  for (const Case& c : cases) {
    SCOPED_TRACE(u8string(c.dir));
    const Result<void> entered = platform::enterDirectory(u8string(c.dir));
    ASSERT_FALSE(entered.ok());
    EXPECT_EQ(entered.error().op, "mkdir");
    EXPECT_EQ(entered.error().path, u8string(c.path));
    EXPECT_EQ(entered.error().err, ENOTDIR);
    EXPECT_EQ(entered.error().text, "mkdir " + u8string(c.path) + ": " + std::strerror(ENOTDIR));
    EXPECT_EQ(fs::current_path(), work());
  }
  EXPECT_EQ(testsupport::readText(file), "x");
}

}  // namespace
}  // namespace lumoset
