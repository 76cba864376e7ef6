// The data home of a desktop start: where it is, how it is made, and entering it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/data_home.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using testsupport::Sandbox;
namespace fs = std::filesystem;

unsigned modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

struct HomeCase {
  const char* name;
  const char* dataHome;  // nullptr: unset
  const char* home;      // nullptr: unset
  std::string expected;  // "" when it has to come from the user database
};

void PrintTo(const HomeCase& c, std::ostream* os) { *os << c.name; }

class DataHomeDirectory : public ::testing::TestWithParam<HomeCase> {};

TEST_P(DataHomeDirectory, FollowsTheBaseDirectoryRules) {
  const HomeCase& c = GetParam();
  Sandbox sandbox;
  if (c.dataHome)
    sandbox.setText("XDG_DATA_HOME", c.dataHome);
  else {
    sandbox.setText("XDG_DATA_HOME", "x");
    ::unsetenv("XDG_DATA_HOME");
  }
  if (c.home)
    sandbox.setText("HOME", c.home);
  else {
    sandbox.setText("HOME", "x");
    ::unsetenv("HOME");
  }
  Result<std::string> dir = platform::dataHomeDirectory();
  ASSERT_TRUE(dir.ok()) << dir.error().text;
  if (!c.expected.empty()) {
    EXPECT_EQ(*dir, c.expected);
  } else {
    EXPECT_TRUE(dir->starts_with("/") && dir->ends_with("/.local/share/lumoset")) << *dir;
  }
  // The user's desktop entries by the same rules, beside it.
  Result<std::string> applications = platform::applicationsDirectory();
  ASSERT_TRUE(applications.ok()) << applications.error().text;
  EXPECT_EQ(*applications, dir->substr(0, dir->size() - std::string("lumoset").size()) + "applications");
}

INSTANTIATE_TEST_SUITE_P(
    Environments, DataHomeDirectory,
    ::testing::Values(HomeCase{"DataHomeSet", "/data/me", "/home/me", "/data/me/lumoset"},
                      HomeCase{"DataHomeTrailingSlash", "/data/me//", "/home/me", "/data/me/lumoset"},
                      HomeCase{"DataHomeRelativeCountsAsUnset", "data", "/home/me", "/home/me/.local/share/lumoset"},
                      HomeCase{"DataHomeEmpty", "", "/home/me/", "/home/me/.local/share/lumoset"},
                      HomeCase{"DataHomeUnset", nullptr, "/home/me", "/home/me/.local/share/lumoset"},
                      HomeCase{"HomeIsRoot", nullptr, "/", "/.local/share/lumoset"},
                      HomeCase{"NoUsableHomeVariable", nullptr, "relative", ""},
                      HomeCase{"NoHomeVariable", nullptr, nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EnterDirectory, MakesMissingDirectoriesPrivateAndEntersTheLast) {
  Sandbox sandbox;
  const fs::path existing = sandbox.root() / "a";
  fs::create_directory(existing);
  fs::permissions(existing, fs::perms(0755));
  const fs::path dir = existing / "b" / "c" / "lumoset";
  const mode_t old = ::umask(022);
  Result<void> entered = platform::enterDirectory(dir.string());
  ::umask(old);
  ASSERT_TRUE(entered.ok()) << entered.error().text;
  EXPECT_EQ(fs::current_path(), dir);
  for (const fs::path& made : {existing / "b", existing / "b" / "c", dir}) {
    EXPECT_EQ(modeOf(made), 0700u) << made;
  }
  EXPECT_EQ(modeOf(existing), 0755u) << "a parent that existed keeps its mode";
}

TEST(EnterDirectory, LeavesAnExistingDirectoryAsItIs) {
  Sandbox sandbox;
  const fs::path dir = sandbox.root() / "shared";
  fs::create_directory(dir);
  fs::permissions(dir, fs::perms(0755));
  testsupport::writeText(dir / "conf.json", "{}");
  ASSERT_TRUE(platform::enterDirectory(dir.string() + "/").ok());
  EXPECT_EQ(fs::current_path(), dir);
  EXPECT_EQ(modeOf(dir), 0755u);
  EXPECT_EQ(testsupport::readText(dir / "conf.json"), "{}");
}

TEST(EnterDirectory, FailuresNameTheStepAndThePath) {
  Sandbox sandbox;
  const fs::path before = fs::current_path();
  testsupport::writeText(sandbox.root() / "file", "x");

  struct Case {
    fs::path dir;
    std::string op;
    fs::path path;
    int err;
  };
  const std::vector<Case> cases = {
      {sandbox.root() / "file" / "lumoset", "mkdir", sandbox.root() / "file", ENOTDIR},
      {sandbox.root() / "file", "mkdir", sandbox.root() / "file", ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir.string());
    Result<void> entered = platform::enterDirectory(c.dir.string());
    ASSERT_FALSE(entered.ok());
    EXPECT_EQ(entered.error().op, c.op);
    EXPECT_EQ(entered.error().path, c.path.string());
    EXPECT_EQ(entered.error().err, c.err);
    EXPECT_EQ(entered.error().text, c.op + " " + c.path.string() + ": " + std::strerror(c.err));
    EXPECT_EQ(fs::current_path(), before);
  }

  if (::geteuid() != 0) {  // root may enter anything
    const fs::path locked = sandbox.root() / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms(0));
    Result<void> entered = platform::enterDirectory((locked / "lumoset").string());
    fs::permissions(locked, fs::perms(0700));
    ASSERT_FALSE(entered.ok());
    EXPECT_EQ(entered.error().err, EACCES);
  }
}

}  // namespace
}  // namespace lumoset
