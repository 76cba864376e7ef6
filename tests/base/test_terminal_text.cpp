// Text of others as the command line shows it on a terminal: what a terminal would act on is
// shown escaped, everything else (CJK, emoji, a backslash) as it is, and a message's own line
// ends stay where a name's do not.
#include <gtest/gtest.h>

#include <string>

#include "base/terminal_text.h"

namespace lumoset {
namespace {

TEST(TerminalText, ShowsEscapedWhatATerminalActsOn) {
  struct Case {
    const char* what;
    std::string text;
    std::string cell;     // LineEnds::Escaped
    std::string message;  // LineEnds::Kept
  };
  const Case cases[] = {
      {"plain text", "工作 a\\b 😀", "工作 a\\b 😀", "工作 a\\b 😀"},
      {"an escape sequence", "a\x1b[31mred\x1b]0;title\x07", "a\\x1b[31mred\\x1b]0;title\\x07",
       "a\\x1b[31mred\\x1b]0;title\\x07"},
      {"line ends", "one\ntwo\r\n", "one\\x0atwo\\x0d\\x0a", "one\ntwo\r\n"},
      {"a carriage return alone", "ok\rfake", "ok\\x0dfake", "ok\\x0dfake"},
      {"a tab, NUL and DEL", std::string("a\tb\0c\x7f", 6), "a\\x09b\\x00c\\x7f", "a\\x09b\\x00c\\x7f"},
      {"C1 controls",
       "\xc2\x80x\xc2\x9b"
       "1m\xc2\x9f",
       "\\u0080x\\u009b1m\\u009f", "\\u0080x\\u009b1m\\u009f"},
      {"the character after C1", "\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},
      {"bidirectional overrides and isolates", "\xe2\x80\xaegpj.exe\xe2\x81\xa6\xe2\x81\xa9",
       "\\u202egpj.exe\\u2066\\u2069", "\\u202egpj.exe\\u2066\\u2069"},
      {"bytes that are no UTF-8",
       "\x9b"
       "31m\xff\xc2",
       "\\x9b31m\\xff\\xc2", "\\x9b31m\\xff\\xc2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(terminalText(c.text, LineEnds::Escaped), c.cell);
    EXPECT_EQ(terminalText(c.text, LineEnds::Kept), c.message);
    // Shown once more, an escaped text stays as it is.
    EXPECT_EQ(terminalText(c.message, LineEnds::Kept), c.message);
  }
}

}  // namespace
}  // namespace lumoset
