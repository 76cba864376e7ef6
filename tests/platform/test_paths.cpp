// Path cleaning, joining and splitting, and the one way a name becomes a path.
#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"
#include "store/names.h"

namespace lumoset {
namespace {

using platform::cleanPath;
using platform::directoryPart;
using platform::joinPath;
using platform::lastElement;

#ifndef _WIN32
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

#else
// Windows: '\\' and '/' both separate and '\\' is written; a volume name (a drive "C:", a share
// "\\\\server\\share", a device path "\\\\?\\C:") stays in front as it is written.
TEST(CleanPath, CollapsesSeparatorsDropsDotsAndKeepsTheVolume) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},
      {".", "."},
      {"\\", "\\"},
      {"/", "\\"},
      {"abc/", "abc"},
      {"a//b\\\\c", "a\\b\\c"},
      {"./a/./b/.", "a\\b"},
      {"a/b/../c", "a\\c"},
      {"a/../..", ".."},
      {"a\\..\\..\\b", "..\\b"},
      {"C:", "C:."},
      {"C:\\", "C:\\"},
      {"c:/", "c:\\"},
      {"C:\\..", "C:\\"},
      {"C:\\a\\..\\..\\b", "C:\\b"},
      {"C:a\\..\\..", "C:.."},
      {"C:\\Apps\\\\chrome.exe\\", "C:\\Apps\\chrome.exe"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"//server/share/a/../b", "\\\\server\\share\\b"},
      {"\\\\server\\share\\..\\..", "\\\\server\\share\\"},
      {"\\\\?\\C:\\a\\.\\b", "\\\\?\\C:\\a\\b"},
      {"\\\\?\\UNC\\server\\share\\x", "\\\\?\\UNC\\server\\share\\x"},
      {"a/../c:x", ".\\c:x"},
      {"\xFF/./\xFE", "\xFF\\\xFE"},
  };
  for (const auto& [path, cleaned] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(cleanPath(path), cleaned);
  }
}

TEST(JoinPath, PutsOneSeparatorBetweenNonEmptyElementsAndKeepsDrivesRelative) {
  EXPECT_EQ(joinPath({}), "");
  EXPECT_EQ(joinPath({"", ""}), "");
  EXPECT_EQ(joinPath({"C:\\w", "data"}), "C:\\w\\data");
  EXPECT_EQ(joinPath({"C:/w/", "/data/"}), "C:\\w\\data");
  EXPECT_EQ(joinPath({"", "a", "", "b"}), "a\\b");
  EXPECT_EQ(joinPath({"C:\\w\\data", "..", "x"}), "C:\\w\\x");
  EXPECT_EQ(joinPath({"C:\\w\\data", "a/../../.."}), "C:\\");
  EXPECT_EQ(joinPath({"C:", "a"}), "C:a");
  EXPECT_EQ(joinPath({"C:", "\\a"}), "C:\\a");
  // Elements that were no share never make one.
  EXPECT_EQ(joinPath({"\\", "\\server", "share"}), "\\server\\share");
  EXPECT_EQ(joinPath({"\\\\server\\share", "x"}), "\\\\server\\share\\x");
}

TEST(SplitPath, TheVolumeStaysWithTheDirectoryPart) {
  struct Case {
    std::string path;
    std::string directory;
    std::string last;
  };
  const Case cases[] = {
      {"", ".", ""},
      {"chrome.exe", ".", "chrome.exe"},
      {"C:\\Apps\\chrome.exe", "C:\\Apps", "chrome.exe"},
      {"C:/Apps/chrome.exe", "C:\\Apps", "chrome.exe"},
      {"C:\\chrome.exe", "C:\\", "chrome.exe"},
      {"C:chrome.exe", "C:.", "chrome.exe"},
      {"C:\\", "C:\\", "\\"},
      {"C:\\Program Files\\Mozilla Firefox\\", "C:\\Program Files\\Mozilla Firefox", "Mozilla Firefox"},
      {"\\\\server\\share\\b.exe", "\\\\server\\share\\", "b.exe"},
      {"/usr//bin/./x", "\\usr\\bin", "x"},
      {"missing\\..\\bin\\x", "bin", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(directoryPart(c.path), c.directory);
    EXPECT_EQ(lastElement(c.path), c.last);
  }
}
#endif

TEST(IsAbsolute, NeedsARootAndOnWindowsAVolume) {
#ifdef _WIN32
  const std::pair<std::string, bool> cases[] = {
      {"C:\\", true},         {"c:/x", true},  {"\\\\server\\share\\x", true},
      {"\\\\?\\C:\\x", true}, {"C:x", false},  {"C:", false},
      {"\\x", false},         {"x\\y", false}, {"", false},
  };
#else
  const std::pair<std::string, bool> cases[] = {
      {"/", true}, {"/a/b", true}, {"//x", true}, {"a/b", false}, {"./a", false}, {"", false}, {"C:\\x", false},
  };
#endif
  for (const auto& [path, absolute] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(platform::isAbsolute(path), absolute);
  }
}

TEST(Names, OneElementOnlyAndNeverADotNameSeparatorOrNul) {
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {"team", true},
      {"a&b", true},
      {"工作", true},
      {"a.b", true},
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
#ifdef _WIN32
      {"a\\b", false},
      {"\\", false},
      {"..\\x", false},
      // Names Windows programs cannot all open, though the system's own calls could make them.
      {"...", false},
      {"a.", false},
      {"a ", false},
      {"a:b", false},
      {"a?", false},
      {"a|b", false},
      {"a\"b", false},
      {"a\tb", false},
      {"con", false},
      {"CON.txt", false},
      {"nul .x", false},
      {"Com1", false},
      {"lpt9.log", false},
      {"conin$", false},
      {"com", true},
      {"com10", true},
      {"console", true},
      {"a.con", true},
#else
      {"a\\b", true},
      {"...", true},
      {"con", true},
      {"a:b", true},
      {"a ", true},
#endif
      {std::string("a\0b", 3), false},
      {std::string("\0", 1), false},
      // What an import or a copy unpacks into before it is whole.
      {"b.partial-4021-1", false},
      {"b.partial-77", false},
      {"b.partial-", true},
      {"b.partial-x1", true},
      {"b.partial", true},
  };
  for (const auto& [name, valid] : cases) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_EQ(isValidName(name), valid);
#ifdef _WIN32
    const std::string dataDir = "C:\\w\\data", separator = "\\";
#else
    const std::string dataDir = "/w/data", separator = "/";
#endif
    const auto path = childPath(dataDir, name);
    if (valid) {
      ASSERT_TRUE(path.has_value());
      EXPECT_EQ(*path, dataDir + separator + name);
    } else {
      EXPECT_FALSE(path.has_value());
    }
    // As the workspace conf.json names, the empty name is none chosen: the data directory.
    EXPECT_EQ(isValidWorkspaceOrNone(name), valid || name.empty());
    EXPECT_EQ(workspacePath(dataDir, name), name.empty() ? std::optional<std::string>(dataDir) : path);
  }
}

// A new name is one every system can make and every program find, the same on every system;
// names made before keep being found (Names, above).
TEST(Names, ANewNameIsTheSameOnEverySystemAndShowsAsItIs) {
  const std::pair<std::string, bool> cases[] = {
      {"team", true},
      {"办公日常办公", true},
      {"a b", true},
      {"a.b", true},
      {".hidden", true},
      {"a\u3000b", true},
      {"com10", true},
      {"console", true},
      {"a.con", true},
      {"b.partial", true},
      // Blanks at either end: any Unicode white space.
      {" ", false},
      {"\u3000", false},
      {"办公日常办公 ", false},
      {" lead", false},
      {"tail\u3000", false},
      {"\u3000lead", false},
      {"tail\u00A0", false},
      {"tail\u2003", false},
      {"tail\t", false},
      {"tail\n", false},
      // A trailing dot, which Windows drops.
      {"a.", false},
      {"...", false},
      // Control characters anywhere: C0, DEL, C1.
      {"a\tb", false},
      {"a\nb", false},
      {"a\x1b[31mb", false},
      {"a\177b", false},
      {"a\u0085b", false},
      {"a\u009Bb", false},
      // Windows' reserved characters and its separator.
      {"a\\b", false},
      {"a:b", false},
      {"a?", false},
      {"a*b", false},
      {"a|b", false},
      {"a\"b", false},
      {"a<b>", false},
      // Windows' device names, alone or before an extension, in any case.
      {"con", false},
      {"CON.txt", false},
      {"nul .x", false},
      {"Com1", false},
      {"lpt9.log", false},
      {"conin$", false},
      // Bytes that are no UTF-8.
      {"\xFF", false},
      {"a\xC3", false},
      {"\xC0\xAF", false},
      {"\xED\xA0\x80", false},
      // What a name never is.
      {"", false},
      {"..", false},
      {"a/b", false},
      {std::string("a\0b", 3), false},
      {"b.partial-77", false},
  };
  for (const auto& [name, valid] : cases) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_EQ(isValidNewName(name), valid);
    // A new name is always one that is found.
    if (valid) {
      EXPECT_TRUE(isValidName(name));
    }
  }
}

}  // namespace
}  // namespace lumoset
