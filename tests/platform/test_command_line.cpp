#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/split_command.h"
#include "platform/windows_command_line.h"

namespace lumoset {
namespace {

using platform::joinWindowsCommandLine;
using platform::quoteWindowsArgument;
using Tokens = std::vector<std::string>;

struct SplitCase {
  const char* name;
  std::string command;
  Tokens tokens;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitCommandLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLine, GivesTheTokens) { EXPECT_EQ(splitCommandLine(GetParam().command), GetParam().tokens); }

INSTANTIATE_TEST_SUITE_P(
    Rules, SplitCommandLine,
    ::testing::Values(
        SplitCase{"QuotedPathWithBlanksOptionAndPlaceholder",
                  R"("C:\Program Files\Google\Chrome\Application\chrome.exe" --single-argument %1)",
                  {R"(C:\Program Files\Google\Chrome\Application\chrome.exe)", "--single-argument", "%1"}},
        SplitCase{"QuotesInsideAToken", R"(ab"c d"ef g)", {"abc def", "g"}},
        SplitCase{"BackslashDoesNotProtectAQuote", R"(a\"b c" d)", {R"(a\b c)", "d"}},
        SplitCase{"BackslashesStayAsTheyAre", R"(C:\x\ y\\)", {R"(C:\x\)", R"(y\\)"}},
        SplitCase{"RunsOfBlanksAndBlanksAtTheEnds", "   a    b  ", {"a", "b"}},
        SplitCase{"EmptyQuotesGiveNoToken", R"(a "" b "")", {"a", "b"}},
        SplitCase{"EmptyQuotesJoinTheirNeighbours", R"(a""b)", {"ab"}},
        SplitCase{"TabDoesNotSeparate", "a\tb c", {"a\tb", "c"}},
        SplitCase{"OtherWhiteSpaceDoesNotSeparate", "a\nb\rc", {"a\nb\rc"}},
        SplitCase{"UnclosedQuoteRunsToTheEnd", R"(prog "a b   )", {"prog", "a b   "}},
        SplitCase{"QuotedBlankInsideACommand", R"(a " " b)", {"a", " ", "b"}}, SplitCase{"EmptyText", "", {}},
        SplitCase{"BlanksOnly", "     ", {}}, SplitCase{"QuotesOnly", R"("""")", {}},
        SplitCase{"BlanksAndQuotesOnly", R"( " "  "" " )", {}},
        SplitCase{"MultiByteCharactersKept",
                  "\xe6\xb5\x8f\xe8\xa7\x88\xe5\x99\xa8 x",
                  {"\xe6\xb5\x8f\xe8\xa7\x88\xe5\x99\xa8", "x"}},
        SplitCase{"InvalidBytesBecomeReplacementCharacters", "a\xff\xc3 b", {"a\xef\xbf\xbd\xef\xbf\xbd", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct QuoteCase {
  const char* name;
  std::string argument;
  std::string quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

class QuoteWindowsArgument : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteWindowsArgument, WritesTheArgument) {
  EXPECT_EQ(quoteWindowsArgument(GetParam().argument), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, QuoteWindowsArgument,
    ::testing::Values(QuoteCase{"Empty", "", R"("")"}, QuoteCase{"Plain", "--profile", "--profile"},
                      QuoteCase{"BackslashesWithoutQuoteOrBlank", R"(C:\Apps\chrome.exe)", R"(C:\Apps\chrome.exe)"},
                      QuoteCase{"TrailingBackslashWithoutBlank", R"(\\server\share\)", R"(\\server\share\)"},
                      QuoteCase{"Blank", "my team", R"("my team")"}, QuoteCase{"Tab", "a\tb", "\"a\tb\""},
                      QuoteCase{"Quote", R"(a"b)", R"(a\"b)"},
                      QuoteCase{"BackslashBeforeQuoteIsDoubled", R"(a\"b)", R"(a\\\"b)"},
                      QuoteCase{"TwoBackslashesBeforeQuote", R"(a\\"b)", R"(a\\\\\"b)"},
                      QuoteCase{"BlankAndQuote", R"(say "hi")", R"("say \"hi\"")"},
                      QuoteCase{"BlankAndTrailingBackslash", R"(C:\Program Files\)", R"("C:\Program Files\\")"},
                      QuoteCase{"BlankAndTrailingBackslashes", R"(a b\\)", R"("a b\\\\")"},
                      QuoteCase{"BlankAndInnerBackslashes", R"(C:\Program Files\x)", R"("C:\Program Files\x")"},
                      QuoteCase{"ProfileArgumentWithBlank", R"(--user-data-dir=D:\my tool\data\team\a)",
                                R"("--user-data-dir=D:\my tool\data\team\a")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JoinWindowsCommandLine, QuotesEachPartAndSeparatesWithOneBlank) {
  EXPECT_EQ(joinWindowsCommandLine(R"(C:\Program Files\Google\chrome.exe)", {R"(--user-data-dir=D:\tool\data\team\a)"}),
            R"("C:\Program Files\Google\chrome.exe" --user-data-dir=D:\tool\data\team\a)");
  EXPECT_EQ(joinWindowsCommandLine(R"(C:\Apps\firefox.exe)", {"--profile", R"(D:\my data\a)"}),
            R"(C:\Apps\firefox.exe --profile "D:\my data\a")");
  EXPECT_EQ(joinWindowsCommandLine("prog", {}), "prog");
  EXPECT_EQ(joinWindowsCommandLine("prog", {""}), R"(prog "")");
}

}  // namespace
}  // namespace lumoset
