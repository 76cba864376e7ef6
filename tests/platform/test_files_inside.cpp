// Files read and written inside a tree without following a link: a table of trees where the
// file, or a directory on its way, is a link (to a file outside, to another link, through
// ".."), each refused naming the link with the file outside as it was; a missing file is none,
// a plain one is read and replaced in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files_inside.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::writeText;

class FilesInside : public testsupport::SandboxTest {
 protected:
  fs::path top() const { return root() / "instance"; }
  fs::path victim() const { return root() / "outside" / "victim"; }
};

TEST_F(FilesInside, ALinkOnTheWayOrAtTheFileIsRefusedAndNeverFollowed) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // below the top: name, target
    std::string relative;                                    // the file asked for
    std::string refused;                                     // the link named, below the top
  };
  const std::vector<Case> cases = {
      {"the file a link out", {{"user.js", "../outside/victim"}}, "user.js", "user.js"},
      {"the file an absolute link", {{"user.js", victim().string()}}, "user.js", "user.js"},
      {"a link to a link", {{"one", "../outside/victim"}, {"user.js", "one"}}, "user.js", "user.js"},
      {"a directory on the way a link", {{"Default", "../outside"}}, "Default/victim", "Default"},
      {"'..' through a link", {{"up", "."}}, "up/victim", "up"},
      {"a link inside to a file inside", {{"Default/Cookies", "../Keep/Real"}}, "Default/Cookies", "Default/Cookies"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(top());
    writeText(top() / "Keep" / "Real", "inside");
    writeText(victim(), "untouched");
    for (const auto& [name, target] : c.links) {
      fs::create_directories((top() / name).parent_path());
      fs::remove_all(top() / name);
      fs::create_symlink(target, top() / name);
    }
    const std::string named = (top() / c.refused).string();
    const auto read = platform::readFileInside(top().string(), c.relative, 1 << 20);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().op, "link");
    EXPECT_EQ(read.error().path, named);
    EXPECT_EQ(read.error().text, "link " + named + ": a link, not followed");
    const auto written = platform::replaceFileInside(top().string(), c.relative, "owned");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().op, "link");
    EXPECT_EQ(written.error().path, named);
    EXPECT_EQ(readText(victim()), "untouched");
    EXPECT_EQ(readText(top() / "Keep" / "Real"), "inside");
    EXPECT_TRUE(fs::is_symlink(top() / c.refused));
  }
}

TEST_F(FilesInside, AFileIsReadAndReplacedInPlaceAndAMissingOneIsNone) {
  writeText(top() / "Default" / "Preferences", "{}");
  const auto read = platform::readFileInside(top().string(), "Default/Preferences", 1 << 20);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, "{}");
  for (const char* missing : {"Default/none", "none/Preferences", "Default/Preferences/x"}) {
    const auto none = platform::readFileInside(top().string(), missing, 1 << 20);
    if (std::string(missing) == "Default/Preferences/x") {
      EXPECT_FALSE(none && *none) << missing;  // through a file: no such file either way
      continue;
    }
    ASSERT_TRUE(none) << missing << ": " << none.error().text;
    EXPECT_FALSE(*none) << missing;
  }
  const auto large = platform::readFileInside(top().string(), "Default/Preferences", 1);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().op, "size");

  fs::permissions(top() / "Default" / "Preferences", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(platform::replaceFileInside(top().string(), "Default/Preferences", "{\"a\":1}"));
  EXPECT_EQ(readText(top() / "Default" / "Preferences"), "{\"a\":1}");
  EXPECT_EQ(fs::status(top() / "Default" / "Preferences").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(platform::replaceFileInside(top().string(), "Last Version", "131.0"));
  EXPECT_EQ(readText(top() / "Last Version"), "131.0");
  // Nothing beside them: the new file was renamed over the old.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(top() / "Default")) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Preferences"});
  EXPECT_FALSE(platform::replaceFileInside(top().string(), "none/file", "x"));
}

}  // namespace
}  // namespace lumoset
