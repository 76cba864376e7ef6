// The command line: what each accepted command line asks for, the usage errors with their
// exact text, and the help and version texts.
#include <gtest/gtest.h>

#include "cli_options.h"

namespace lumoset {
namespace {

using Action = CliOptions::Action;

struct Accepted {
  const char* name;
  std::vector<std::string> args;
  Action action;
  bool dataHome;
  bool automation;
};

void PrintTo(const Accepted& c, std::ostream* os) { *os << c.name; }

class CliAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(CliAccepted, GivesTheActionAndOptions) {
  const Accepted& c = GetParam();
  Result<CliOptions> parsed = parseCliOptions(c.args);
  ASSERT_TRUE(parsed.ok()) << parsed.error().text;
  EXPECT_EQ(parsed->action, c.action);
  EXPECT_EQ(parsed->dataHome, c.dataHome);
  EXPECT_EQ(parsed->automation, c.automation);
  EXPECT_EQ(parsed->command, "");
  EXPECT_TRUE(parsed->operands.empty());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, CliAccepted,
    ::testing::Values(
        Accepted{"Nothing", {}, Action::Run, false, false},
        Accepted{"DataHome", {"--data-home"}, Action::Run, true, false},
        Accepted{"DataHomeTwice", {"--data-home", "--data-home"}, Action::Run, true, false},
        Accepted{"Help", {"--help"}, Action::Help, false, false},
        Accepted{"Version", {"--version"}, Action::Version, false, false},
        Accepted{"HelpBeforeVersion", {"--help", "--version"}, Action::Help, false, false},
        Accepted{"VersionBeforeHelp", {"--version", "--help"}, Action::Version, false, false},
        Accepted{"HelpWithDataHome", {"--data-home", "--help"}, Action::Help, true, false},
        // Help and version answer whatever words follow them.
        Accepted{"HelpWithWords", {"--help", "anything"}, Action::Help, false, false},
        Accepted{"EndOfOptionsAlone", {"--"}, Action::Run, false, false},
        // WebKitWebDriver starts the program with this.
        Accepted{"Automation", {"--automation"}, Action::Run, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refused {
  const char* name;
  std::vector<std::string> args;
  std::string what;  // the first line after "lumoset: "
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class CliRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(CliRefused, GivesTheUsageErrorText) {
  const Refused& c = GetParam();
  Result<CliOptions> parsed = parseCliOptions(c.args);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().text,
            "lumoset: " + c.what + "\nTry 'lumoset --help' for more information.\n");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, CliRefused,
    ::testing::Values(
        Refused{"UnknownLong", {"--bogus"}, "unrecognized option '--bogus'"},
        Refused{"UnknownAfterKnown", {"--data-home", "--datahome"}, "unrecognized option '--datahome'"},
        // An error anywhere wins over help.
        Refused{"UnknownAfterHelp", {"--help", "--nope"}, "unrecognized option '--nope'"},
        Refused{"Short", {"-h"}, "invalid option -- 'h'"},
        Refused{"ShortCluster", {"-vx"}, "invalid option -- 'v'"},
        Refused{"ValueForAFlag", {"--data-home=/tmp"}, "option '--data-home' doesn't allow an argument"},
        Refused{"UnknownWithValue", {"--size=3"}, "unrecognized option '--size'"},
        Refused{"Word", {"workspaces"}, "unexpected argument 'workspaces'"},
        Refused{"WordAfterOption", {"--data-home", "x"}, "unexpected argument 'x'"},
        Refused{"Dash", {"-"}, "unexpected argument '-'"},
        // After "--" an option-like word is a word.
        Refused{"OptionAfterEnd", {"--", "--help"}, "unexpected argument '--help'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliOptions, UsageErrorsNameTheProgramAsCalled) {
  Result<CliOptions> parsed = parseCliOptions({"--x"}, "/usr/bin/lumoset");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().text,
            "/usr/bin/lumoset: unrecognized option '--x'\n"
            "Try '/usr/bin/lumoset --help' for more information.\n");
}

TEST(CliOptions, HelpListsEveryOptionButTheAutomationOne) {
  const std::string help = usageText();
  EXPECT_TRUE(help.starts_with("Usage: lumoset [OPTION]...\n")) << help;
  EXPECT_TRUE(help.ends_with("\n"));
  for (const char* option : {"\n  --data-home ", "\n  --help ", "\n  --version "}) {
    EXPECT_NE(help.find(option), std::string::npos) << option << " in\n" << help;
  }
  EXPECT_EQ(help.find("--automation"), std::string::npos) << help;
  EXPECT_NE(help.find("$XDG_DATA_HOME/lumoset"), std::string::npos);
  // No line wider than a terminal.
  std::size_t start = 0;
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
  }
}

TEST(CliOptions, VersionIsTheProjectVersion) {
  EXPECT_EQ(versionText(), "lumoset " LUMOSET_TEST_VERSION "\n");
}

}  // namespace
}  // namespace lumoset
