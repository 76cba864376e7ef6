// The desktop entry's syntax the launchers and the link handler's entry are written in: a
// string value's escapes and their reading back, the Exec key's quoting, a key's line, and
// which texts an entry can hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/desktop_entry.h"

namespace lumoset {
namespace {

using namespace std::string_literals;

struct EscapeCase {
  std::string text;
  std::string escaped;
};

TEST(DesktopEntryValue, EscapesWhatTheKeyFileWouldMisreadAndReadsItBackUnchanged) {
  const EscapeCase cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a b", "a b"},
      // A blank at either end would be taken for the space around '='.
      {" a", "\\sa"},
      {"a ", "a\\s"},
      {" ", "\\s"},
      {"  a  ", "\\s a \\s"},
      {"a\\b", "a\\\\b"},
      {"line\nnext", "line\\nnext"},
      {"tab\there", "tab\\there"},
      {"cr\rhere", "cr\\rhere"},
      {"工作 $w %1 \"q\"", "工作 $w %1 \"q\""},
      {"\\s", "\\\\s"},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(escapedValue(c.text), c.escaped) << c.text;
    EXPECT_EQ(unescapedValue(c.escaped), c.text) << c.escaped;
  }
}

TEST(DesktopEntryValue, ReadsAnEscapeItDoesNotKnowAndATrailingBackslashAsTheyAre) {
  EXPECT_EQ(unescapedValue("a\\xb"), "a\\xb");
  EXPECT_EQ(unescapedValue("a\\"), "a\\");
  EXPECT_EQ(unescapedValue("\\\\\\s"), "\\ ");
}

TEST(DesktopEntryExec, QuotesEachArgumentAndEscapesWhatTheExecKeyReserves) {
  struct Case {
    std::vector<std::string> argv;
    std::string exec;
  };
  const Case cases[] = {
      {{}, ""},
      {{"/usr/bin/lumoset"}, "\"/usr/bin/lumoset\""},
      {{"a", "b c"}, "\"a\" \"b c\""},
      {{""}, "\"\""},
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
      {{"`cmd` $HOME \\"}, "\"\\`cmd\\` \\$HOME \\\\\""},
      // A '%' would start a field code.
      {{"100%", "%u"}, "\"100%%\" \"%%u\""},
  };
  for (const Case& c : cases) EXPECT_EQ(execQuoted(c.argv), c.exec) << c.exec;
}

TEST(DesktopEntryLine, IsTheKeyAndTheValueAsGivenOnALineOfTheirOwn) {
  EXPECT_EQ(desktopEntryLine("Name", "a\\sb"), "Name=a\\sb\n");
  EXPECT_EQ(desktopEntryLine("Exec", ""), "Exec=\n");
}

TEST(DesktopEntryText, HoldsUtf8OnlyAndARealReplacementCharacter) {
  EXPECT_TRUE(fitsDesktopEntry(""));
  EXPECT_TRUE(fitsDesktopEntry("/home/u/数据 $x"));
  EXPECT_TRUE(fitsDesktopEntry("\xEF\xBF\xBD"));
  EXPECT_FALSE(fitsDesktopEntry("bad\xFF"));
  EXPECT_FALSE(fitsDesktopEntry("\xC3"));
  EXPECT_FALSE(fitsDesktopEntry("/w/\xE5\xB7"s + "x"));
}

}  // namespace
}  // namespace lumoset
