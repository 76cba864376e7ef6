// The result envelope, Greet, and what the services ask of the shell. The envelope's JSON form
// is tested with the encoding of answers (test_answer_encoding.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "home/app.h"
#include "service/dto.h"
#include "service/shell_context.h"
#include "support/recording_shell.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

using testsupport::RecordingShell;

TEST(Dto, IsSuccessExactlyForCode200) {
  EXPECT_TRUE(success().IsSuccess());
  EXPECT_FALSE(failure("x").IsSuccess());
  // Set by hand, since success() gives 200 and failure() gives 1. A 201 would count as success in
  // HTTP, but not here.
  Dto other;
  other.Code = 201;
  EXPECT_FALSE(other.IsSuccess());
}

TEST(App, GreetPutsTheNameUnchangedIntoThePattern) {
  App app;
  EXPECT_EQ(app.Greet("World"), "Hello World, It's show time!");
  EXPECT_EQ(app.Greet(""), "Hello , It's show time!");
  // The name is not read as a format string, and a byte that is not UTF-8 stays as it is: the
  // replacement happens only when an answer is encoded.
  EXPECT_EQ(app.Greet("%s\xFF"), "Hello %s\xFF, It's show time!");
}

// ---- shell context ----

TEST(ShellContext, LogCallsReachTheShellAtTheirLevel) {
  RecordingShell shell;
  LogInfo(&shell, "创建工作空间: a");
  LogError(&shell, "bad");
  // The whole list is compared, so an extra line or a changed order fails too. The parentheses
  // round the vector keep the commas in its braces from splitting the macro's arguments.
  EXPECT_EQ(shell.lines(),
            (std::vector<RecordingShell::Line>{{LogLevel::Info, "创建工作空间: a"}, {LogLevel::Error, "bad"}}));
}

TEST(ShellContextDeathTest, CallsWithoutTheContextStopTheProgramNamingTheCall) {
  // In this style gtest starts the test program anew for each dying call instead of going on in a
  // bare fork, which is unreliable once other threads run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string explanation = "the context given is not the one the shell handed to the start-up hook";
  // The call must end by a normal exit with code 1, not by a signal, and the ^ wants the message
  // at the very start of stderr.
  EXPECT_EXIT(LogInfo(nullptr, "x"), testing::ExitedWithCode(1), "^cannot call 'LogInfo': " + explanation);
  EXPECT_EXIT(LogError(nullptr, "x"), testing::ExitedWithCode(1), "^cannot call 'LogError': " + explanation);
  EXPECT_EXIT(OpenFileDialog(nullptr, {}), testing::ExitedWithCode(1), "^cannot call 'OpenFileDialog': " + explanation);
}

class OpenFileDialogTest : public testsupport::SandboxTest {};

TEST_F(OpenFileDialogTest, DefaultDirectoryMustExistAndIsMadeAbsolute) {
  std::filesystem::create_directories("sub/dir");
  testsupport::writeText("file", "x");
  struct Case {
    std::string given;
    std::optional<std::string> passed;  // what the shell receives; none: no dialog
  };
  const std::string cwd = std::filesystem::current_path().string();
#ifdef _WIN32
  const std::string sep = "\\";
#else
  const std::string sep = "/";
#endif
  // An empty directory is passed on empty, not turned into the current one. Dots, doubled
  // separators and a trailing one are resolved: ./sub//dir/../dir/ arrives as sub/dir below cwd. A
  // plain file is refused like a missing path.
  const Case cases[] = {
      {"", ""},
      {"sub/dir", cwd + sep + "sub" + sep + "dir"},
      {"./sub//dir/../dir/", cwd + sep + "sub" + sep + "dir"},
      {cwd + "/sub", cwd + sep + "sub"},
      {"missing", std::nullopt},
      {"file", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    RecordingShell shell;
    // The shell would answer with success in every row, so a failed result can only come from the
    // check before the dialog.
    shell.answerDialog({true, "/chosen", ""});
    OpenDialogRequest request;
    request.defaultDirectory = c.given;
    request.title = "t";
    request.filters = {FileFilter::programs("可执行程序")};
    const DialogResult result = OpenFileDialog(&shell, request);
    // This asks whether a value is present, not whether it is empty: the row that passes ""
    // belongs in this branch.
    if (c.passed) {
      ASSERT_EQ(shell.requests().size(), 1u);
      EXPECT_TRUE(result.ok);
      EXPECT_EQ(result.path, "/chosen");
      EXPECT_EQ(shell.requests()[0].defaultDirectory, *c.passed);
      EXPECT_EQ(shell.requests()[0].title, "t");
      ASSERT_EQ(shell.requests()[0].filters.size(), 1u);
      EXPECT_EQ(shell.requests()[0].filters[0].displayName, "可执行程序");
      EXPECT_EQ(shell.requests()[0].filters[0].kind, FileFilter::Kind::Program);
    } else {
      EXPECT_TRUE(shell.requests().empty());
      EXPECT_FALSE(result.ok);
      // The message quotes the path as it was given, not its absolute form.
      EXPECT_EQ(result.error, "default directory '" + c.given + "' does not exist");
    }
  }
}

}  // namespace
}  // namespace lumoset
