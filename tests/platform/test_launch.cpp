// Starting a program that lives on its own: the argument vector reaches it unchanged, it runs
// in a session of its own with its standard streams on /dev/null and no descriptor of ours,
// it is never left as a zombie, and failures give the documented error values.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <sstream>

#include "home/home_event.h"
#include "platform/launch.h"
#include "service/answers.h"
#include "support/fake_browser.h"

namespace lumoset {
namespace {

using platform::launchDetached;
using testsupport::Sandbox;
using testsupport::waitForRecord;
using testsupport::writeText;
namespace fs = std::filesystem;

class Launch : public ::testing::Test {
 protected:
  Launch() {
    browser_ = sandbox_.root() / "My Browsers" / "fake browser";
    testsupport::installFakeBrowser(browser_);
    record_ = sandbox_.root() / "record";
    sandbox_.set("LUMOSET_FAKE_RECORD", record_);
  }

  Sandbox sandbox_;
  fs::path browser_;
  fs::path record_;
};

TEST_F(Launch, PassesTheArgumentsUnchangedWithoutAShell) {
  const std::vector<std::string> args = {
      "--user-data-dir=/tmp/my data/a b", "--profile", "$HOME;`x`", "", "\"quoted\" \\back", "工作"};
  const auto result = launchDetached(browser_.string(), args);
  ASSERT_TRUE(result.ok()) << result.error().text;

  const auto record = waitForRecord(record_);
  std::vector<std::string> expected = {browser_.string()};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(record.argv, expected);
  EXPECT_EQ(record.fields.at("cwd"), sandbox_.work().string());
  testsupport::expectReapedOnceEnded(std::stoi(record.fields.at("pid")));
}

// Given an environment, the program gets exactly that one, whatever Lumoset's own holds.
TEST_F(Launch, AnEnvironmentGivenIsAllTheProgramGets) {
  sandbox_.setText("LUMOSET_REMOTE_PASSWORD", "of lumoset");
  const auto inherited = launchDetached(browser_.string(), {});
  ASSERT_TRUE(inherited.ok()) << inherited.error().text;
  EXPECT_EQ(waitForRecord(record_).fields.at("env.LUMOSET_REMOTE_PASSWORD"), "of lumoset");
  testsupport::expectReapedOnceEnded(*inherited);
  fs::remove(record_);

  const auto given = launchDetached(browser_.string(), {"--x"},
                                    {"LUMOSET_FAKE_RECORD=" + record_.string(), "LUMOSET_REMOTE_SECRET=given"});
  ASSERT_TRUE(given.ok()) << given.error().text;
  const auto record = waitForRecord(record_);
  EXPECT_EQ(record.fields.count("env.LUMOSET_REMOTE_PASSWORD"), 0u);
  EXPECT_EQ(record.fields.at("env.LUMOSET_REMOTE_SECRET"), "given");
  EXPECT_EQ(record.fields.at("envcount"), "2");
  EXPECT_EQ(record.argv, (std::vector<std::string>{browser_.string(), "--x"}));
  testsupport::expectReapedOnceEnded(*given);
}

TEST_F(Launch, DetachesTheProgramFromUs) {
  // An extra descriptor that a careless start would hand on.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);

  const auto result = launchDetached(browser_.string(), {});
  ::close(leaked);
  ASSERT_TRUE(result.ok()) << result.error().text;

  const auto record = waitForRecord(record_);
  EXPECT_EQ(record.fields.at("fd0"), "/dev/null");
  EXPECT_EQ(record.fields.at("fd1"), "/dev/null");
  EXPECT_EQ(record.fields.at("fd2"), "/dev/null");
  EXPECT_EQ(record.fields.at("fds"), "0,1,2");
  EXPECT_EQ(record.fields.at("sid"), record.fields.at("pid"));
  // Once it has ended it is not left behind as a zombie, and nothing was waited for here.
  testsupport::expectReapedOnceEnded(std::stoi(record.fields.at("pid")));
}

TEST_F(Launch, TheProgramStartsWithDefaultSignalHandlingWhateverTheCallerHas) {
  // A caller that blocks and ignores signals: the program must not inherit either.
  sigset_t blocked, previous;
  ::sigemptyset(&blocked);
  ::sigaddset(&blocked, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);

  sandbox_.setText("LUMOSET_FAKE_STAY", "1");
  const auto result = launchDetached(browser_.string(), {"--stay"});
  ::sigaction(SIGHUP, &before, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_TRUE(result.ok()) << result.error().text;
  const pid_t pid = std::stoi(waitForRecord(record_).fields.at("pid"));

  // /proc/<pid>/status: SigBlk and SigIgn, as hexadecimal masks.
  std::map<std::string, std::string> masks;
  std::istringstream status(testsupport::readText("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    std::string key, value;
    if (fields >> key >> value) masks[key] = value;
  }
  EXPECT_EQ(masks["SigBlk:"], "0000000000000000");
  // The C library keeps the signals between 31 and SIGRTMIN for itself and starts programs
  // with them ignored; every signal a program can use is at its default.
  std::uint64_t reserved = 0;
  for (int sig = 32; sig < SIGRTMIN; ++sig) reserved |= std::uint64_t{1} << (sig - 1);
  EXPECT_EQ(std::stoull(masks["SigIgn:"], nullptr, 16) & ~reserved, 0u) << masks["SigIgn:"];
  ::kill(pid, SIGKILL);
  testsupport::expectReapedOnceEnded(pid);
}

TEST_F(Launch, TheProgramKeepsRunningOnItsOwn) {
  sandbox_.setText("LUMOSET_FAKE_STAY", "1");
  const auto result = launchDetached(browser_.string(), {"--stay"});
  ASSERT_TRUE(result.ok()) << result.error().text;
  const auto record = waitForRecord(record_);
  const pid_t pid = std::stoi(record.fields.at("pid"));

  // Still alive, and in a session that our exit does not reach.
  EXPECT_EQ(::kill(pid, 0), 0);
  EXPECT_EQ(::getsid(pid), pid);
  EXPECT_NE(::getsid(pid), ::getsid(0));
  ::kill(pid, SIGKILL);
  testsupport::expectReapedOnceEnded(pid);
}

// How a program ended, as only its waiter can know it, and what it wrote to standard error
// when an error log is given: in a file made anew, 0600, never through a link put there.
TEST_F(Launch, KeepsHowAProgramEndedAndTheEndOfItsStandardError) {
  struct Case {
    const char* script;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"echo first >&2; echo 'why it failed' >&2; exit 3", 3, "first\nwhy it failed\n"},
      {"exit 0", 0, ""},
      {"kill -9 $$", 128 + SIGKILL, ""},
  };
  const fs::path log = sandbox_.root() / "stderr";
  for (const Case& c : cases) {
    writeText(log, "an earlier run's words\n");
    fs::permissions(log, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    const auto started = launchDetached("/bin/sh", {"-c", c.script}, {}, log.string());
    ASSERT_TRUE(started.ok()) << started.error().text;
    std::optional<platform::LaunchEnd> end;
    for (int i = 0; i < 1000 && !(end = platform::launchEnded(*started)); ++i) ::usleep(10'000);
    ASSERT_TRUE(end) << c.script;
    EXPECT_EQ(end->status, c.status) << c.script;
    EXPECT_EQ(platform::errorLogTail(log.string(), 1024), c.said) << c.script;
    EXPECT_EQ(fs::status(log).permissions(), fs::perms::owner_read | fs::perms::owner_write) << c.script;
  }
  // Only the end is read back.
  EXPECT_EQ(platform::errorLogTail(log.string(), 0), "");
  writeText(log, "0123456789");
  EXPECT_EQ(platform::errorLogTail(log.string(), 4), "6789");
  // A program this process did not start has no end here.
  EXPECT_FALSE(platform::launchEnded(static_cast<int>(::getpid())));

  // A link at the log's place is neither followed nor written through.
  const fs::path elsewhere = sandbox_.root() / "elsewhere";
  writeText(elsewhere, "kept");
  fs::remove(log);
  fs::create_symlink(elsewhere, log);
  const auto linked = launchDetached("/bin/sh", {"-c", "echo words >&2"}, {}, log.string());
  ASSERT_TRUE(linked.ok()) << linked.error().text;
  for (int i = 0; i < 1000 && !platform::launchEnded(*linked); ++i) ::usleep(10'000);
  ASSERT_TRUE(platform::launchEnded(*linked));
  EXPECT_EQ(testsupport::readText(elsewhere), "kept");
  EXPECT_EQ(platform::errorLogTail(log.string(), 1024), "");
}

TEST_F(Launch, RefusesWhatIsNoExecutable) {
  const fs::path plain = sandbox_.root() / "plain";
  testsupport::writeText(plain, "#!/bin/sh\n", fs::perms(0644));
  const fs::path dangling = sandbox_.root() / "dangling";
  fs::create_symlink(sandbox_.root() / "nowhere", dangling);

  struct Case {
    fs::path path;
    std::string json;
    std::string text;
  } cases[] = {
      {sandbox_.root(), R"({"Name":")" + sandbox_.root().string() + R"(","Err":{}})",
       "exec: \"" + sandbox_.root().string() + "\": is a directory"},
      {plain, R"({"Name":")" + plain.string() + R"(","Err":{}})",
       "exec: \"" + plain.string() + "\": permission denied"},
      {dangling, R"({"Name":")" + dangling.string() + R"(","Err":2})",
       "exec: \"" + dangling.string() + "\": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto result = launchDetached(c.path.string(), {"x"});
    ASSERT_FALSE(result.ok());
    std::string json;
    appendValue(json, errorValue(result.error()));
    EXPECT_EQ(json, c.json);
    EXPECT_EQ(result.error().text, c.text);
  }
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(Launch, AFileTheSystemCannotRunIsAFailedStart) {
  const fs::path garbage = sandbox_.root() / "garbage";
  testsupport::writeText(garbage,
                         std::string("\x7f"
                                     "ELF not really",
                                     15),
                         fs::perms(0755));
  const auto result = launchDetached(garbage.string(), {});
  ASSERT_FALSE(result.ok());
  std::string json;
  appendValue(json, errorValue(result.error()));
  EXPECT_EQ(json, R"({"Op":"fork/exec","Path":")" + garbage.string() + R"(","Err":8})");
  EXPECT_EQ(result.error().text, "fork/exec " + garbage.string() + ": Exec format error");
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

}  // namespace
}  // namespace lumoset
