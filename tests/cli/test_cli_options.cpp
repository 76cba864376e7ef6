// The command line: what each accepted command line asks for, the usage errors with their
// exact text, and the help and version texts.
#include <gtest/gtest.h>

#include <optional>

#include "cli/options.h"

namespace lumoset {
namespace {

using Action = CliOptions::Action;

// Runs tables of command lines through parseCliOptions and compares the Result with what each
// should give. Three parameterized suites take the lines accepted without a command, the refused
// ones with their full error text, and those that name a command with its operands and options.
// Plain tests after them cover import's kept arguments, help as a command, the program name in
// errors, and the help and version texts. Every test asserts the outcome first and reads the
// parsed value only after success, the error text only after failure.
struct Accepted {
  // Becomes the test's name through the lambda that ends the instantiation, so it must be unique
  // in its suite and hold nothing but letters, digits and underscores, or GoogleTest rejects the
  // suite.
  const char* name;
  std::vector<std::string> args;
  Action action;
  bool dataHome;
  bool automation;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Accepted. Without it a failing row would be printed as raw bytes.
void PrintTo(const Accepted& c, std::ostream* os) { *os << c.name; }

class CliAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(CliAccepted, GivesTheActionAndOptions) {
  const Accepted& c = GetParam();
  Result<CliOptions> parsed = parseCliOptions(c.args);
  ASSERT_TRUE(parsed.ok()) << parsed.error().text;
  EXPECT_EQ(parsed->action, c.action);
  EXPECT_EQ(parsed->dataHome, c.dataHome);
  EXPECT_EQ(parsed->automation, c.automation);
  // No row here names a command, so both stay empty. That includes "--help anything", where the
  // word after help is accepted but ends up neither as command nor as operand.
  EXPECT_EQ(parsed->command, "");
  EXPECT_TRUE(parsed->operands.empty());
}

// When help and version are both given the first one decides: {"--version", "--help"} gives
// Version. Flags are recorded all the same, so {"--data-home", "--help"} gives Help with dataHome
// still true, and repeating a flag changes nothing.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CliAccepted,
    ::testing::Values(Accepted{"Nothing", {}, Action::Run, false, false},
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
  // With no program name passed, the parser falls back on "lumoset", which is the prefix the
  // expected text is built with.
  Result<CliOptions> parsed = parseCliOptions(c.args);
  ASSERT_FALSE(parsed.ok());
  // The whole text is compared, final newline included. For {"bogus"} it is "lumoset: unexpected
  // argument 'bogus'", a newline, then the line pointing to --help.
  EXPECT_EQ(parsed.error().text, "lumoset: " + c.what + "\nTry 'lumoset --help' for more information.\n");
}

// Near neighbours fix the borders between messages. A --workspace with nothing after it "requires
// an argument", while "--workspace=" and a separate empty word both ask for a non-empty one. Only
// the first letter of a short cluster is named, so -vx reports 'v', and an unknown "--size=3" is
// quoted without its value. Words after --help are accepted, but an unknown option there is still
// an error.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CliRefused,
    ::testing::Values(
        Refused{"UnknownLong", {"--bogus"}, "unrecognized option '--bogus'"},
        Refused{"UnknownAfterKnown", {"--data-home", "--datahome"}, "unrecognized option '--datahome'"},
        // An error anywhere wins over help.
        Refused{"UnknownAfterHelp", {"--help", "--nope"}, "unrecognized option '--nope'"},
        Refused{"Short", {"-h"}, "invalid option -- 'h'"}, Refused{"ShortCluster", {"-vx"}, "invalid option -- 'v'"},
        Refused{"ValueForAFlag", {"--data-home=/tmp"}, "option '--data-home' doesn't allow an argument"},
        Refused{"UnknownWithValue", {"--size=3"}, "unrecognized option '--size'"},
        Refused{"Word", {"bogus"}, "unexpected argument 'bogus'"},
        Refused{"WordAfterOption", {"--data-home", "x"}, "unexpected argument 'x'"},
        Refused{"Dash", {"-"}, "unexpected argument '-'"},
        // After "--" an option-like word is a word.
        Refused{"OptionAfterEnd", {"--", "--help"}, "unexpected argument '--help'"},
        // Commands: their operands, and the options that only mean something with one.
        Refused{"CommandWithoutItsName", {"start"}, "wrong number of arguments for 'start'"},
        Refused{"CommandWithTwoNames", {"add", "a", "b"}, "wrong number of arguments for 'add'"},
        Refused{"ListWithAName", {"status", "a"}, "wrong number of arguments for 'status'"},
        Refused{"HelpWithAWord", {"help", "start"}, "wrong number of arguments for 'help'"},
        Refused{"CommandNamesAreExact", {"Start", "a"}, "unexpected argument 'Start'"},
        Refused{"JsonAlone", {"--json"}, "option '--json' needs a command"},
        Refused{"WorkspaceAlone", {"--workspace", "w"}, "option '--workspace' needs a command"},
        Refused{"WorkspaceLast", {"status", "--workspace"}, "option '--workspace' requires an argument"},
        Refused{"WorkspaceEmpty", {"status", "--workspace="}, "option '--workspace' requires a non-empty argument"},
        Refused{
            "WorkspaceEmptyWord", {"status", "--workspace", ""}, "option '--workspace' requires a non-empty argument"},
        Refused{"WorkspaceOfWorkspaces",
                {"workspaces", "--workspace", "w"},
                "option '--workspace' does not apply to 'workspaces'"},
        Refused{"UnknownOptionOfACommand", {"start", "-w", "x", "a"}, "invalid option -- 'w'"},
        Refused{"AllWithNames", {"start", "a", "--all"}, "'start' takes names or --all, not both"},
        Refused{"RunningWithNames", {"restart", "--running", "a"}, "'restart' takes names or --running, not both"},
        Refused{"AllForAdd", {"add", "a", "--all"}, "option '--all' does not apply to 'add'"},
        Refused{"AllWithoutCommand", {"--all"}, "option '--all' needs a command"},
        Refused{"KeepArgsForStart", {"start", "--keep-args", "a"}, "option '--keep-args' does not apply to 'start'"},
        Refused{"KeepArgsWithoutCommand", {"--keep-args"}, "option '--keep-args' needs a command"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CommandLine {
  const char* name;
  std::vector<std::string> args;
  std::string command;
  std::vector<std::string> operands;
  bool json;
  // Empty means the option was not given. It can't be confused with an empty name, because an
  // empty --workspace value is refused.
  std::optional<std::string> workspace;
  // The defaults let most rows stop after the workspace. Initialization goes by position, so a row
  // that sets selection must write dataHome out too, as "All" does with false.
  bool dataHome = false;
  CliOptions::Selection selection = CliOptions::Selection::Named;
};

void PrintTo(const CommandLine& c, std::ostream* os) { *os << c.name; }

class CliCommand : public ::testing::TestWithParam<CommandLine> {};

TEST_P(CliCommand, GivesTheCommandItsOperandsAndOptions) {
  const CommandLine& c = GetParam();
  Result<CliOptions> parsed = parseCliOptions(c.args);
  ASSERT_TRUE(parsed.ok()) << parsed.error().text;
  // A command does not get an action of its own: the action stays Run and the command member tells
  // what to do.
  EXPECT_EQ(parsed->action, Action::Run);
  EXPECT_EQ(parsed->command, c.command);
  // Order counts, and the "--" itself is dropped: {"start", "a", "b", "--", "-c"} leaves "a", "b",
  // "-c".
  EXPECT_EQ(parsed->operands, c.operands);
  EXPECT_EQ(parsed->json, c.json);
  EXPECT_EQ(parsed->workspace, c.workspace);
  EXPECT_EQ(parsed->dataHome, c.dataHome);
  EXPECT_EQ(parsed->selection, c.selection);
}

// Options may stand before the command, between it and its names, or after them. In {"restart",
// "--workspace", "--json", "a"} the word --json is used up as the workspace, so json stays false
// and "a" is the one operand.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CliCommand,
    ::testing::Values(
        CommandLine{"Workspaces", {"workspaces"}, "workspaces", {}, false, std::nullopt},
        CommandLine{"InstancesJson", {"instances", "--json"}, "instances", {}, true, std::nullopt},
        CommandLine{"OptionsBeforeTheCommand", {"--json", "--workspace", "w", "status"}, "status", {}, true, "w"},
        CommandLine{"WorkspaceJoined", {"start", "--workspace=工作 区", "a"}, "start", {"a"}, false, "工作 区"},
        CommandLine{"WorkspaceAfterTheName", {"stop", "a", "--workspace", "w"}, "stop", {"a"}, false, "w"},
        // A value is taken whatever it looks like, as getopt takes a required argument.
        CommandLine{
            "WorkspaceLikeAnOption", {"restart", "--workspace", "--json", "a"}, "restart", {"a"}, false, "--json"},
        CommandLine{
            "LastWorkspaceWins", {"add", "--workspace", "v", "--workspace", "w", "a"}, "add", {"a"}, false, "w"},
        CommandLine{"NameLikeAnOption", {"add", "--", "-a"}, "add", {"-a"}, false, std::nullopt},
        CommandLine{"DataHome", {"--data-home", "workspaces"}, "workspaces", {}, false, std::nullopt, true},
        CommandLine{"SeveralNames", {"start", "a", "b", "--", "-c"}, "start", {"a", "b", "-c"}, false, std::nullopt},
        CommandLine{"All", {"stop", "--all"}, "stop", {}, false, std::nullopt, false, CliOptions::Selection::All},
        CommandLine{"Running",
                    {"--json", "restart", "--running"},
                    "restart",
                    {},
                    true,
                    std::nullopt,
                    false,
                    CliOptions::Selection::Running}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliOptions, OnlyAnImportGivenKeepArgsKeepsTheArchivesArguments) {
  // The flag stands before the operands, after them, or is absent, while the expected operands are
  // the same each time. This shows that its position is free and that it never counts as an
  // operand.
  for (const auto& [args, keep] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{"import", "--keep-args", "a.lumoset-profile", "a"}, true},
           {{"import", "a.lumoset-profile", "a", "--keep-args"}, true},
           {{"import", "a.lumoset-profile", "a"}, false},
       }) {
    Result<CliOptions> parsed = parseCliOptions(args);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text;
    EXPECT_EQ(parsed->keepArgs, keep);
    EXPECT_EQ(parsed->operands, (std::vector<std::string>{"a.lumoset-profile", "a"}));
  }
}

TEST(CliOptions, HelpAsACommandIsHelp) {
  // The loop deduces its element type from the first list, which is why that one is spelled out
  // and the second can be a bare braced list. The second also shows that an option before the word
  // doesn't stop it from being help.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"help"}, {"--json", "help"}}) {
    Result<CliOptions> parsed = parseCliOptions(args);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text;
    EXPECT_EQ(parsed->action, Action::Help);
  }
}

// The name passed as second argument must appear unshortened in both lines of the text, path
// included.
TEST(CliOptions, UsageErrorsNameTheProgramAsCalled) {
  Result<CliOptions> parsed = parseCliOptions({"--x"}, "/usr/bin/lumoset");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().text,
            "/usr/bin/lumoset: unrecognized option '--x'\n"
            "Try '/usr/bin/lumoset --help' for more information.\n");
}

TEST(CliOptions, HelpListsEveryCommandAndEveryOptionButTheAutomationOne) {
  const std::string help = usageText();
  EXPECT_TRUE(help.starts_with("Usage: lumoset [OPTION]...\n")) << help;
  EXPECT_TRUE(help.ends_with("\n"));
  // Each needle starts with a line break and the indent, so it matches an entry of the list and
  // not a mention in running text. The space at the end keeps a longer option with the same
  // beginning from matching.
  for (const char* option : {"\n  --data-home ", "\n  --json ", "\n  --workspace W ", "\n  --all ", "\n  --running ",
                             "\n  --keep-args ", "\n  --help ", "\n  --version "}) {
    EXPECT_NE(help.find(option), std::string::npos) << option << " in\n" << help;
  }
  // The parser accepts this option, as the Automation row shows, but the help must not mention it.
  EXPECT_EQ(help.find("--automation"), std::string::npos) << help;
  for (const char* command : {"\n  workspaces ", "\n  instances [--workspace W] ", "\n  status [--workspace W] ",
                              "\n  start [--workspace W] NAME... ", "\n  stop [--workspace W] NAME... ",
                              "\n  restart [--workspace W] NAME... ", "\n  add [--workspace W] NAME ",
                              "\n  sync [--workspace W] status ", "\n  help "}) {
    EXPECT_NE(help.find(command), std::string::npos) << command << " in\n" << help;
  }
  EXPECT_NE(help.find("$XDG_DATA_HOME/lumoset"), std::string::npos);
  // No line wider than a terminal.
  std::size_t start = 0;
  // Each turn measures from start up to the line break, which is not counted, then moves past it.
  // For "ab\ncd\n" the lengths are 2 and 2, and the search from 6 ends the loop. Text after the
  // last line break would go unmeasured, so the ends_with check above matters here. Lengths are in
  // bytes, so a non-ASCII character counts more than once; exactly 80 passes.
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
  }
}

// The version is joined to its neighbours as adjacent string literals, so the macro must expand to
// a quoted string.
TEST(CliOptions, VersionIsTheProjectVersion) { EXPECT_EQ(versionText(), "lumoset " LUMOSET_TEST_VERSION "\n"); }

}  // namespace
}  // namespace lumoset
