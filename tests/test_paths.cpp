// Path cleaning, joining and splitting, and the one way a name becomes a path.
#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"
#include "util.h"

namespace lumoset {
namespace {

using platform::cleanPath;
using platform::directoryPart;
using platform::joinPath;
using platform::lastElement;

TEST(CleanPath, CollapsesSeparatorsDropsDotsAndResolvesDotDotLexically) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"abc", "abc"},
      {"abc/", "abc"},
      {"a//b///c", "a/b/c"},
      {"./a/./b/.", "a/b"},
      {"a/b/..", "a"},
      {"a/b/../c", "a/c"},
      {"a/../..", ".."},
      {"../../a", "../../a"},
      {"a/../../b", "../b"},
      {"../a/..", ".."},
      {"/..", "/"},
      {"/../a", "/a"},
      {"/a/b/../../..", "/"},
      {"/a/./b/", "/a/b"},
      {"a/..", "."},
      {"..a/b..", "..a/b.."},
      {".a/.../b", ".a/.../b"},
      {"\xFF/./\xFE", "\xFF/\xFE"},
  };
  for (const auto& [path, cleaned] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(cleanPath(path), cleaned);
  }
}

TEST(JoinPath, PutsOneSeparatorBetweenNonEmptyElementsAndCleans) {
  EXPECT_EQ(joinPath({}), "");
  EXPECT_EQ(joinPath({"", ""}), "");
  EXPECT_EQ(joinPath({"/w", "data"}), "/w/data");
  EXPECT_EQ(joinPath({"/w/", "/data/"}), "/w/data");
  EXPECT_EQ(joinPath({"/w/data", ""}), "/w/data");
  EXPECT_EQ(joinPath({"", "a", "", "b"}), "a/b");
  EXPECT_EQ(joinPath({"/w/data", "..", "x"}), "/w/x");
  EXPECT_EQ(joinPath({"/w/data", "a/../../.."}), "/");
  EXPECT_EQ(joinPath({"w", "."}), "w");
}

TEST(SplitPath, TheDirectoryPartIsCleanedAndTheLastElementIgnoresTrailingSeparators) {
  struct Case {
    std::string path;
    std::string directory;
    std::string last;
  };
  const Case cases[] = {
      {"", ".", ""},
      {"chrome.exe", ".", "chrome.exe"},
      {"C:\\Apps\\chrome.exe", ".", "C:\\Apps\\chrome.exe"},
      {"/usr/bin/firefox", "/usr/bin", "firefox"},
      {"/firefox", "/", "firefox"},
      {"/", "/", "/"},
      {"//", "/", "/"},
      {"a/", "a", "a"},
      {"/opt/firefox/", "/opt/firefox", "firefox"},
      {"/usr//bin/./x", "/usr/bin", "x"},
      {"missing/../bin/x", "bin", "x"},
      {"../x", "..", "x"},
      {"conf.json", ".", "conf.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(directoryPart(c.path), c.directory);
    EXPECT_EQ(lastElement(c.path), c.last);
  }
}

TEST(Names, OneElementOnlyAndNeverADotNameSeparatorOrNul) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"team", true},
      {"a&b", true},
      {"工作", true},
      {"...", true},
      {".hidden", true},
      {"a..b", true},
      {"a b", true},
      {"\xFF", true},
      {".", false},
      {"..", false},
      {"/", false},
      {"a/b", false},
      {"/abs", false},
      {"a/", false},
      {"../x", false},
      {std::string("a\0b", 3), false},
      {std::string("\0", 1), false},
  };
  for (const auto& [name, valid] : cases) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_EQ(isValidName(name), valid);
    const auto path = childPath("/w/data", name);
    if (valid) {
      ASSERT_TRUE(path.has_value());
      EXPECT_EQ(*path, name.empty() ? "/w/data" : "/w/data/" + name);
    } else {
      EXPECT_FALSE(path.has_value());
    }
  }
}

}  // namespace
}  // namespace lumoset
