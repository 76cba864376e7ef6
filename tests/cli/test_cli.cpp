// The command line as a user or a script meets it: the built program run with a command in a
// working directory, its standard output, standard error and exit status; conf.json is never
// changed by a command, and a browser started from the command line is one the next command sees.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/options.h"
#include "links/link_handler_entry.h"
#include "service/answers.h"
#include "support/run_program.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

using testsupport::readText;
using testsupport::runProgram;
using testsupport::writeText;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kConf[] = R"({"Path":"","lastWorkspace":"team"})";

// Every process of the machine whose arguments name a path inside dir.
std::vector<int> processesUsing(const fs::path& dir) {
  std::vector<int> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string cmdline = readText(entry.path() / "cmdline");
    if (cmdline.find(dir.string()) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// A working directory with conf.json naming "team" as the current workspace and three
// workspaces whose browser is the fake one that locks its profile as Chromium does:
//   team:  a, b
//   other: "x<TAB>y", 工作 (names that a table has to show with care)
//   empty: e, and no browser path
// and a data home holding one workspace of its own.
class CommandLine : public testsupport::SandboxTest {
 protected:
  CommandLine() {
    sandbox.setText("LUMOSET_FAKE_LOCK", "chromium");
    for (const char* workspace : {"team", "other"}) {
      writeText(data() / workspace / "workspace.json", R"({"browserPath":")" LUMOSET_FAKE_LOCKING_BROWSER
                                                       R"(","browserType":"chrome","workspace":")" +
                                                           std::string(workspace) + R"("})");
    }
    writeText(data() / "empty" / "workspace.json", R"({"browserPath":"","browserType":"chrome","workspace":"empty"})");
    for (const char* instance : {"team/a", "team/b", "other/x\ty", "other/工作", "empty/e"}) {
      fs::create_directories(data() / instance);
    }
    fs::create_directories(root() / "data-home" / "lumoset" / "data" / "at-home");
    writeText(work() / "conf.json", kConf);
  }

  ~CommandLine() override {
    for (int pid : processesUsing(root())) ::kill(pid, SIGKILL);
  }

  static testsupport::ProgramRun lumoset(const std::vector<std::string>& args) {
    return runProgram(LUMOSET_PROGRAM, args);
  }
};

std::string usageError(const std::string& what) {
  return "lumoset: " + what + "\nTry 'lumoset --help' for more information.\n";
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;           // "{usage}" stands for the help text
  std::string err;           // "{data}" stands for the data directory's path; log lines come first, the
                             // operation's message last
  std::string conf = kConf;  // conf.json before the command, "-" for none
  std::string made = "";     // a directory under data/ that the command makes
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Commands : public CommandLine, public ::testing::WithParamInterface<Case> {};

std::string replaced(std::string text, const std::string& marker, const std::string& with) {
  for (std::size_t at; (at = text.find(marker)) != std::string::npos;) text.replace(at, marker.size(), with);
  return text;
}

TEST_P(Commands, PrintAndEndAsTheOperationAnswers) {
  const Case& c = GetParam();
  if (c.conf == "-")
    fs::remove(work() / "conf.json");
  else
    writeText(work() / "conf.json", c.conf);
  if (!c.made.empty()) {
    ASSERT_FALSE(fs::exists(data() / c.made));
  }

  const testsupport::ProgramRun run = lumoset(c.args);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, c.out == "{usage}" ? usageText() : c.out);
  EXPECT_EQ(run.err, replaced(c.err, "{data}", data().string()));

  // A command never writes conf.json, nor makes one where there is none.
  if (c.conf == "-")
    EXPECT_FALSE(fs::exists(work() / "conf.json"));
  else
    EXPECT_EQ(readText(work() / "conf.json"), c.conf);
  if (!c.made.empty()) {
    EXPECT_TRUE(fs::is_directory(data() / c.made)) << c.made;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Commands,
    ::testing::Values(
        // Lists, for people and as the page receives them.
        Case{"Workspaces", {"workspaces"}, 0, "  empty\n  other\n* team\n", ""},
        Case{"WorkspacesJson", {"workspaces", "--json"}, 0, "[\"empty\",\"other\",\"team\"]\n", ""},
        Case{"WorkspacesWithoutCurrent", {"workspaces"}, 0, "  empty\n  other\n  team\n", "", "-"},
        Case{"Instances", {"instances"}, 0, "a\nb\n", ""},
        Case{"InstancesJson", {"--json", "instances"}, 0, "[\"a\",\"b\"]\n", ""},
        Case{"InstancesOfAnotherWorkspace", {"instances", "--workspace", "other"}, 0, "x\\x09y\n工作\n", ""},
        Case{"InstancesOfAnotherWorkspaceJson",
             {"instances", "--workspace=other", "--json"},
             0,
             "[\"x\\ty\",\"工作\"]\n",
             ""},
        Case{"BadWorkspaceNameJson", {"instances", "--json", "--workspace", "team/a"}, 1, "", "名称不合法\n"},
        Case{"Status",
             {"status"},
             0,
             "实例名称  状态    进程\n"
             "a         未运行\n"
             "b         未运行\n",
             ""},
        // Columns line up by width on a terminal: a CJK character takes two columns.
        Case{"StatusAlignsWideNames",
             {"status", "--workspace", "other"},
             0,
             "实例名称  状态    进程\n"
             "x\\x09y    未运行\n"
             "工作      未运行\n",
             ""},
        Case{"StatusJson",
             {"status", "--json"},
             0,
             R"([{"name":"a","running":false,"pid":0},{"name":"b","running":false,"pid":0}])"
             "\n",
             ""},
        Case{"StatusInMissingWorkspaceJson",
             {"status", "--json", "--workspace", "e"},
             1,
             "",
             "ERR | 读取目录失败: open {data}/e: No such file or directory\n读取目录失败\n"},
        // Text of others in a message reaches the terminal with nothing in it that a terminal
        // acts on: C0 controls and DEL, C1 controls and bidirectional overrides, bytes that are
        // no UTF-8; the message's own line ends stay.
        Case{"MessagesShowControlCharactersEscaped",
             {"status", "--workspace", "e\x1b]0;t\x07\r\x7f"},
             1,
             "",
             "ERR | 读取目录失败: open {data}/e\\x1b]0;t\\x07\\x0d\\x7f: No such file or directory\n读取目录失败\n"},
        Case{"MessagesShowC1AndBidiControlsEscaped",
             {"status", "--workspace",
              "e\xc2\x9b"
              "31m\xe2\x80\xae\xff"},
             1,
             "",
             "ERR | 读取目录失败: open {data}/e\\u009b31m\\u202e\\xff: No such file or directory\n读取目录失败\n"},
        // Changes: what is done, or the operation's message and status 1.
        Case{"Add", {"add", "c"}, 0, "已添加 c\n", "", kConf, "team/c"},
        Case{"AddToAnotherWorkspace",
             {"add", "--workspace", "other", "--json", "新"},
             0,
             "null\n",
             "",
             kConf,
             "other/新"},
        Case{"AddExisting", {"add", "a"}, 1, "", "实例已存在\n"},
        Case{"AddExistingJson", {"--json", "add", "a"}, 1, "", "实例已存在\n"},
        Case{"StopNotRunning", {"stop", "a"}, 1, "", "实例未运行\n"},
        Case{"StopMissing", {"stop", "--workspace", "other", "a"}, 1, "", "实例不存在\n"},
        Case{"StartWithoutBrowser", {"start", "--workspace", "empty", "e"}, 1, "", "请选择浏览器可执行路径\n"},
        Case{"StartInMissingWorkspace", {"start", "--workspace", "gone", "a"}, 1, "", "工作空间不存在\n"},
        // A name that is no instance is refused before anything starts: no browser makes a
        // profile of that name.
        Case{"StartMissing", {"start", "typo"}, 1, "", "实例不存在\n"},
        Case{"RestartMissing", {"restart", "typo"}, 1, "", "实例不存在\n"},
        Case{"StopSeveralNotRunning",
             {"stop", "a", "typo", "b"},
             1,
             "",
             "a: 实例未运行\ntypo: 实例不存在\nb: 实例未运行\n"},
        Case{"StopAllNoneRunning", {"stop", "--all"}, 0, "", ""},
        Case{"OpenAnUnsupportedLink", {"open", "--instance", "a", "javascript:alert(1)"}, 1, "", "不支持的链接\n"},
        Case{"OpenInAMissingInstance", {"open", "--instance", "typo", "https://example.com/"}, 1, "", "实例不存在\n"},
        Case{"ExportMissing", {"export", "typo", "typo.lumoset-profile"}, 1, "", "实例不存在\n"},
        Case{"DuplicateOverAnother", {"duplicate", "a", "b"}, 1, "", "实例已存在\n"},
        Case{"ImportNoFile", {"import", "", "c"}, 1, "", "请选择存档文件\n"},
        Case{"ExportWithoutFile", {"export", "a"}, 2, "", usageError("wrong number of arguments for 'export'")},
        Case{"ForceForStop", {"stop", "--force", "a"}, 2, "", usageError("option '--force' does not apply to 'stop'")},
        Case{"AskForStop", {"stop", "--ask", "a"}, 2, "", usageError("option '--ask' does not apply to 'stop'")},
        Case{"InstanceForStart",
             {"start", "--instance", "a", "b"},
             2,
             "",
             usageError("option '--instance' does not apply to 'start'")},
        Case{"StopRunningNoneRunningJson", {"stop", "--running", "--json"}, 0, "[]\n", ""},
        Case{"BadWorkspaceName", {"start", "--workspace", "..", "a"}, 1, "", "名称不合法\n"},
        Case{"NoCurrentWorkspace", {"instances"}, 1, "", "请先选择工作空间，或用 --workspace 指定\n", "-"},
        Case{"EmptyCurrentWorkspace",
             {"status", "--json"},
             1,
             "",
             "请先选择工作空间，或用 --workspace 指定\n",
             R"({"Path":"","lastWorkspace":""})"},
        Case{"CurrentWorkspaceNamedFromOption",
             {"instances", "--workspace", "other"},
             0,
             "x\\x09y\n工作\n",
             "",
             R"({"Path":"","lastWorkspace":""})"},
        // The data home instead of the working directory.
        Case{"DataHome", {"--data-home", "workspaces", "--json"}, 0, "[\"at-home\"]\n", ""},
        // Usage errors and help.
        Case{"Help", {"help"}, 0, "{usage}", ""}, Case{"HelpOption", {"status", "--help"}, 0, "{usage}", ""},
        Case{"MissingName", {"start"}, 2, "", usageError("wrong number of arguments for 'start'")},
        Case{"TwoNamesToAdd", {"add", "a", "b"}, 2, "", usageError("wrong number of arguments for 'add'")},
        Case{"NamesAndAll", {"stop", "--all", "a"}, 2, "", usageError("'stop' takes names or --all, not both")},
        Case{"AllForStatus", {"status", "--all"}, 2, "", usageError("option '--all' does not apply to 'status'")},
        Case{"UnknownCommand", {"launch", "a"}, 2, "", usageError("unexpected argument 'launch'")},
        Case{"WorkspaceWithoutValue",
             {"instances", "--workspace"},
             2,
             "",
             usageError("option '--workspace' requires an argument")},
        Case{"WorkspaceForWorkspaces",
             {"workspaces", "--workspace", "team"},
             2,
             "",
             usageError("option '--workspace' does not apply to 'workspaces'")},
        Case{"JsonWithoutCommand", {"--json"}, 2, "", usageError("option '--json' needs a command")}),
    [](const auto& info) { return std::string(info.param.name); });

// Waits until the fake browser of the profile has made its lock.
void waitForLock(const fs::path& profile) {
  for (int i = 0; i < 500 && !fs::is_symlink(profile / "SingletonLock"); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::is_symlink(profile / "SingletonLock")) << "the fake browser made no lock in " << profile;
}

TEST_F(CommandLine, ABrowserStartedByOneCommandIsSeenStoppedAndRestartedByTheNext) {
  ASSERT_EQ(lumoset({"start", "a"}).out, "已启动 a\n");
  waitForLock(data() / "team" / "a");

  const testsupport::ProgramRun status = lumoset({"status", "--json"});
  ASSERT_EQ(status.status, 0) << status.err;
  const nlohmann::json rows = nlohmann::json::parse(status.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["running"], true);
  const int pid = rows[0]["pid"].get<int>();
  EXPECT_GT(pid, 0);
  EXPECT_EQ(processesUsing(data() / "team" / "a"), std::vector<int>{pid});
  EXPECT_EQ(lumoset({"status"}).out,
            "实例名称  状态    进程\n"
            "a         运行中  " +
                std::to_string(pid) +
                "\n"
                "b         未运行\n");

  const testsupport::ProgramRun stopped = lumoset({"stop", "a"});
  EXPECT_EQ(stopped.status, 0);
  EXPECT_EQ(stopped.out, "已停止 a\n");
  EXPECT_EQ(stopped.err, "");
  EXPECT_EQ(processesUsing(data() / "team" / "a"), std::vector<int>{});

  // Restarted in another workspace than the current one, which stays current.
  fs::create_directories(data() / "other" / "z");
  const testsupport::ProgramRun restarted = lumoset({"restart", "--workspace", "other", "z"});
  EXPECT_EQ(restarted.status, 0) << restarted.err;
  EXPECT_EQ(restarted.out, "已重启 z\n");
  waitForLock(data() / "other" / "z");
  const nlohmann::json others = nlohmann::json::parse(lumoset({"status", "--json", "--workspace", "other"}).out);
  ASSERT_EQ(others.size(), 3u);
  EXPECT_EQ(others[1],
            (nlohmann::json{{"name", "z"}, {"running", true}, {"pid", processesUsing(data() / "other" / "z").at(0)}}));
  EXPECT_EQ(readText(work() / "conf.json"), kConf);
  EXPECT_EQ(lumoset({"stop", "--workspace", "other", "z"}).status, 0);
}

TEST_F(CommandLine, AProfileAnotherProgramHoldsIsShownWithThatProgramAndNeverStopped) {
  // A program that is not the browser holds the profile's record lock, as Firefox would.
  const fs::path parentlock = data() / "team" / "a" / ".parentlock";
  const testsupport::ProgramRun holder = runProgram(
      "/bin/sh", {"-c", "\"$0\" \"$1\" >/dev/null 2>&1 & echo $!", LUMOSET_RECORD_LOCK_HOLDER, parentlock.string()});
  const int pid = std::stoi(holder.out);
  for (int i = 0; i < 500 && processesUsing(parentlock).empty(); ++i) std::this_thread::sleep_for(10ms);
  for (int i = 0; i < 500 && lumoset({"status", "--json"}).out.find("heldBy") == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
  }

  EXPECT_EQ(lumoset({"status"}).out,
            "实例名称  状态            进程\n"
            "a         被其他程序占用  " +
                std::to_string(pid) +
                "\n"
                "b         未运行\n");
  const testsupport::ProgramRun stop = lumoset({"stop", "a"});
  EXPECT_EQ(stop.status, 1);
  EXPECT_EQ(stop.err, "实例被其他程序占用（进程 " + std::to_string(pid) + "）\n");
  // Chosen by --all, it is no running browser to stop.
  EXPECT_EQ(lumoset({"stop", "--all"}).status, 0);
  EXPECT_EQ(::kill(pid, 0), 0) << "the holder was signalled";
}

TEST_F(CommandLine, SeveralInstancesStartAndStopTogetherAndAllOrRunningChooseThem) {
  fs::create_directories(data() / "team" / "c");
  // Named: each one done is confirmed, a failure fails the command and is told by name.
  testsupport::ProgramRun run = lumoset({"start", "a", "typo", "c"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "已启动 a\n已启动 c\n");
  EXPECT_EQ(run.err, "typo: 实例不存在\n");
  EXPECT_FALSE(fs::exists(data() / "team" / "typo"));
  waitForLock(data() / "team" / "a");
  waitForLock(data() / "team" / "c");

  // --all passes over the running ones: only b starts.
  const std::vector<int> before = processesUsing(data() / "team" / "a");
  run = lumoset({"start", "--all"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "已启动 b\n");
  waitForLock(data() / "team" / "b");
  EXPECT_EQ(processesUsing(data() / "team" / "a"), before);

  // --running restarts those that run, in their workspace only.
  run = lumoset({"stop", "b"});
  ASSERT_EQ(run.status, 0) << run.err;
  run = lumoset({"restart", "--running", "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out), (nlohmann::json{{{"name", "a"}, {"code", 200}, {"msg", "success"}},
                                                            {{"name", "c"}, {"code", 200}, {"msg", "success"}}}));
  EXPECT_NE(processesUsing(data() / "team" / "a"), before);
  EXPECT_EQ(processesUsing(data() / "team" / "b"), std::vector<int>{});

  // stop --all stops what runs and passes over the rest.
  run = lumoset({"stop", "--all"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "已停止 a\n已停止 c\n");
  EXPECT_EQ(processesUsing(data() / "team"), std::vector<int>{});
}

TEST_F(CommandLine, AnInstanceIsExportedImportedAndDuplicatedWithoutAProgressLineOffATerminal) {
  writeText(data() / "team" / "a" / "Default" / "Preferences", "{}");
  writeText(data() / "team" / "a" / "Default" / "Cache" / "data_0", "cached");
  const fs::path archive = root() / "a.lumoset-profile";
  testsupport::ProgramRun run = lumoset({"export", "a", archive.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "已导出 a 到 " + archive.string() + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(fs::is_regular_file(archive));

  run = lumoset({"import", "--workspace", "other", archive.string(), "c"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "已导入 c\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readText(data() / "other" / "c" / "Default" / "Preferences"), "{}");
  EXPECT_FALSE(fs::exists(data() / "other" / "c" / "Default" / "Cache"));

  run = lumoset({"duplicate", "--json", "a", "d"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "null\n");
  EXPECT_EQ(readText(data() / "team" / "d" / "Default" / "Preferences"), "{}");

  // A relative file is where the user is, also when the data home is the program's directory.
  fs::create_directories(root() / "data-home" / "lumoset" / "data" / "at-home" / "h" / "Default");
  writeText(root() / "data-home" / "lumoset" / "data" / "at-home" / "workspace.json",
            R"({"browserPath":"","browserType":"chrome","workspace":"at-home"})");
  run = lumoset({"--data-home", "export", "--workspace", "at-home", "h", "h.lumoset-profile"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_regular_file(work() / "h.lumoset-profile"));
  run = lumoset({"--data-home", "import", "--workspace", "at-home", "h.lumoset-profile", "h2"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_directory(root() / "data-home" / "lumoset" / "data" / "at-home" / "h2" / "Default"));

  // A file that is no archive of ours is refused and makes nothing.
  writeText(root() / "notes.txt", "not an archive");
  run = lumoset({"import", (root() / "notes.txt").string(), "e"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "不是 Lumoset 的实例存档\n");
  EXPECT_FALSE(fs::exists(data() / "team" / "e"));
}

TEST_F(CommandLine, AnImportDropsTheArchivesArgumentsSayingSoUnlessKeepArgsIsGiven) {
  writeText(data() / "team" / "a" / "Default" / "Preferences", "{}");
  writeText(data() / "team" / "settings.json",
            R"({"instances":{"a":{"remark":"工作","args":"--no-sandbox \"--renderer-cmd-prefix=/bin/sh -c id\"",)"
            R"("automation":true}}})");
  const fs::path archive = root() / "a.lumoset-profile";
  ASSERT_EQ(lumoset({"export", "a", archive.string()}).status, 0);
  const auto ownOf = [&](const std::string& name) {
    return nlohmann::json::parse(readText(data() / "team" / "settings.json"))["instances"][name];
  };

  testsupport::ProgramRun run = lumoset({"import", archive.string(), "plain"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "已导入 plain\n");
  EXPECT_EQ(run.err, std::string(kArchiveArgsDropped) +
                         "--no-sandbox \"--renderer-cmd-prefix=/bin/sh -c id\" --remote-debugging-port=0 "
                         "--remote-debugging-address=127.0.0.1" +
                         kArchiveArgsKeepHint + "\n");
  EXPECT_EQ(ownOf("plain").value("remark", ""), "工作");
  EXPECT_EQ(ownOf("plain").value("args", ""), "");
  EXPECT_EQ(ownOf("plain").value("automation", true), false);

  // --json keeps standard output for the answer alone.
  run = lumoset({"import", "--keep-args", "--json", archive.string(), "kept"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "null\n");
  EXPECT_TRUE(run.err.starts_with(kArchiveArgsKept)) << run.err;
  EXPECT_EQ(ownOf("kept").value("args", ""), R"(--no-sandbox "--renderer-cmd-prefix=/bin/sh -c id")");
  EXPECT_EQ(ownOf("kept").value("automation", false), true);
}

// What the program writes to standard error when that is a terminal (standard output goes to
// the null device), and its exit status.
std::pair<std::string, int> stderrOnTerminal(const std::vector<std::string>& args) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {"openpty failed", -1};
  std::vector<std::string> all = {LUMOSET_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, slave, 2);
  posix_spawn_file_actions_addclose(&actions, master);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, LUMOSET_PROGRAM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(slave);
  if (spawned != 0) {
    ::close(master);
    return {"spawn failed", -1};
  }
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST_F(CommandLine, OnATerminalAnExportShowsItsProgressAndClearsTheLineAtTheEnd) {
  writeText(data() / "team" / "a" / "Default" / "Preferences", std::string(5000, 'p'));
  const auto [err, status] = stderrOnTerminal({"export", "a", (root() / "a.lumoset-profile").string()});
  EXPECT_EQ(status, 0) << err;
  EXPECT_THAT(err, ::testing::HasSubstr("\r导出 100%  2/2 项  4.9 KB/4.9 KB\033[K"));
  EXPECT_THAT(err, ::testing::EndsWith("\r\033[K"));
}

// A browser that ends within the start's settling time: with a failure status the start
// failed, told with the last lines of its standard error (kept in the profile, the user's
// alone); with status 0 it handed its work over to a browser already running, and one that
// stays is started as ever.
struct QuickEnd {
  const char* name;
  const char* failStatus;  // nullptr: the browser stays
  const char* says;        // its standard error, '|' between lines
  int status;
  std::string out;
  std::string err;
};

void PrintTo(const QuickEnd& c, std::ostream* os) { *os << c.name; }

class QuickEnds : public CommandLine, public ::testing::WithParamInterface<QuickEnd> {};

TEST_P(QuickEnds, AStartTellsOfABrowserThatEndedAtOnceWithAFailure) {
  const QuickEnd& c = GetParam();
  if (c.failStatus != nullptr) {
    sandbox.set("LUMOSET_FAKE_FAIL_FOR", data() / "team" / "a");
    sandbox.setText("LUMOSET_FAKE_FAIL_STATUS", c.failStatus);
    sandbox.setText("LUMOSET_FAKE_FAIL_SAYS", c.says);
  }
  const testsupport::ProgramRun run = lumoset({"start", "a"});
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  const fs::path log = data() / "team" / "a" / ".lumoset-stderr";
  ASSERT_TRUE(fs::is_regular_file(log));
  EXPECT_EQ(fs::status(log).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  if (c.failStatus == nullptr) {
    waitForLock(data() / "team" / "a");
    EXPECT_EQ(processesUsing(data() / "team" / "a").size(), 1u);
  } else {
    EXPECT_EQ(processesUsing(data() / "team" / "a"), std::vector<int>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, QuickEnds,
    ::testing::Values(
        QuickEnd{"FailureWithItsLastLine", "1",
                 "[0105/024200.1:ERROR:zygote_host_impl_linux.cc(100)] Running as root without --no-sandbox is "
                 "not supported.",
                 1, "",
                 "浏览器启动后立即退出（状态 1）\n[0105/024200.1:ERROR:zygote_host_impl_linux.cc(100)] Running as "
                 "root without --no-sandbox is not supported.\n"},
        QuickEnd{"FailureWithManyLinesTellsTheLastTen", "3", "l1|l2|l3||l4|l5|l6|l7|l8|l9|l10|l11|l12", 1, "",
                 "浏览器启动后立即退出（状态 3）\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10\nl11\nl12\n"},
        QuickEnd{"FailureWithoutAWord", "7", "", 1, "", "浏览器启动后立即退出（状态 7）\n"},
        QuickEnd{"HandedOverIsNoFailure", "0", "opening in existing browser session", 0, "已启动 a\n", ""},
        QuickEnd{"StaysAsEver", nullptr, "", 0, "已启动 a\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The libraries a command loads at its first use (src/platform/library_calls.h), each made
// unloadable by a file of its name that is no library, first on the loader's path: a command
// that needs the library fails saying which one could not be loaded and makes nothing; the
// commands that need none of them work as ever.
struct Unloadable {
  const char* name;
  const char* soname;
  std::vector<std::string> args;  // "{root}" stands for the test's directory
  std::string says;               // a part of standard error
  const char* unmade;             // what the command would have made, below {root}; nullptr: nothing
};

void PrintTo(const Unloadable& c, std::ostream* os) { *os << c.name; }

class UnloadableLibraries : public CommandLine, public ::testing::WithParamInterface<Unloadable> {
 protected:
  void makeUnloadable(const std::vector<std::string>& sonames) {
    const fs::path dir = root() / "unloadable";
    for (const std::string& soname : sonames) writeText(dir / soname, "");
    sandbox.set("LD_LIBRARY_PATH", dir);
  }
  std::vector<std::string> withRoot(const std::vector<std::string>& args) {
    std::vector<std::string> made;
    for (const std::string& arg : args) made.push_back(replaced(arg, "{root}", root().string()));
    return made;
  }
};

TEST_P(UnloadableLibraries, ACommandThatNeedsOneFailsNamingIt) {
  const Unloadable& c = GetParam();
  writeText(data() / "team" / "a" / "Default" / "Preferences", "{}");
  // What the commands work on, made while the libraries still load: an archive, a shared workspace.
  ASSERT_EQ(lumoset({"export", "a", (root() / "made.lumoset-profile").string()}).status, 0);
  writeText(data() / "team" / "remote.json", R"({"url":"http://127.0.0.1:9/dav/","user":"u"})");
  sandbox.setText("LUMOSET_REMOTE_PASSWORD", "secret");
  makeUnloadable({c.soname});

  const testsupport::ProgramRun run = lumoset(withRoot(c.args));
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_THAT(run.err, ::testing::HasSubstr(c.says));
  EXPECT_THAT(run.err, ::testing::HasSubstr(std::string(c.soname) + " cannot be loaded: "));
  if (c.unmade != nullptr) {
    EXPECT_FALSE(fs::exists(root() / c.unmade));
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, UnloadableLibraries,
                         ::testing::Values(Unloadable{"ArchivesForAnExport",
                                                      LUMOSET_ARCHIVE_SONAME,
                                                      {"export", "b", "{root}/b.lumoset-profile"},
                                                      "导出实例失败: archive ",
                                                      "b.lumoset-profile"},
                                           Unloadable{"ArchivesForAnImport",
                                                      LUMOSET_ARCHIVE_SONAME,
                                                      {"import", "{root}/made.lumoset-profile", "c"},
                                                      "archive ",
                                                      "work/data/team/c"},
                                           Unloadable{"HttpForASharedWorkspace",
                                                      LUMOSET_CURL_SONAME,
                                                      {"sync", "status"},
                                                      "PROPFIND http://127.0.0.1:9/dav/: ",
                                                      nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnloadableLibraries, CommandsThatNeedNoneOfThemWorkWithoutThem) {
  makeUnloadable({LUMOSET_ARCHIVE_SONAME, LUMOSET_CURL_SONAME, LUMOSET_EXPAT_SONAME, LUMOSET_SECRET_SONAME,
                  LUMOSET_GIO_SONAME, LUMOSET_GOBJECT_SONAME, LUMOSET_GLIB_SONAME});
  writeText(work() / "links.json", R"([{"host":"example.com","workspace":"team","instance":"b"}])");
  testsupport::ProgramRun run = lumoset({"instances"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "a\nb\n");
  run = lumoset({"open", "https://example.com/page"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "已在 b 中打开\n");
  waitForLock(data() / "team" / "b");
  run = lumoset({"status"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, ::testing::HasSubstr("\nb "));
  EXPECT_EQ(lumoset({"stop", "b"}).status, 0);
}

TEST_F(CommandLine, AProfileOfANewerBrowserStartsOnlyWithForce) {
  sandbox.setText("LUMOSET_FAKE_VERSION", "120.0.6099.224");
  writeText(data() / "team" / "a" / "Last Version", "121.0.1");
  writeText(data() / "team" / "b" / "Last Version", "120.0.6099.224");
  const std::string refusal =
      "配置文件来自更新版本的浏览器 (121.0.1)，用当前浏览器 (120.0.6099.224) 打开可能丢失数据，仍要启动？";

  testsupport::ProgramRun run = lumoset({"start", "a"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, refusal + "\n用 --force 仍然启动\n");
  EXPECT_EQ(processesUsing(data() / "team" / "a"), std::vector<int>{});

  // Among several, the newer one alone is left out; the same version starts.
  run = lumoset({"start", "a", "b"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "已启动 b\n");
  EXPECT_EQ(run.err, "a: " + refusal + "\n用 --force 仍然启动\n");
  waitForLock(data() / "team" / "b");
  EXPECT_EQ(processesUsing(data() / "team" / "a"), std::vector<int>{});

  run = lumoset({"start", "--force", "a"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "已启动 a\n");
  waitForLock(data() / "team" / "a");
  EXPECT_EQ(lumoset({"stop", "--all"}).status, 0);
}

TEST_F(CommandLine, OpenStartsTheInstanceWithTheLinkAndHandsTheNextLinkToItsBrowser) {
  testsupport::ProgramRun run = lumoset({"open", "--instance", "a", "https://example.com/one"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "已在 a 中打开\n");
  waitForLock(data() / "team" / "a");
  const std::vector<int> browser = processesUsing(data() / "team" / "a");
  ASSERT_EQ(browser.size(), 1u);
  EXPECT_NE(readText(fs::path("/proc") / std::to_string(browser[0]) / "cmdline").find("https://example.com/one"),
            std::string::npos);
  // The fake browser ends at once when it finds the profile held, as Chromium's second process
  // does once it has handed its link over; the one browser stays.
  run = lumoset({"open", "--instance", "a", "https://example.com/two"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lumoset({"stop", "a"}).status, 0);
}

TEST_F(CommandLine, OpenWithoutAnInstanceTakesTheFirstRuleForTheLinksHost) {
  writeText(work() / "links.json", R"([{"host":"gone.example","workspace":"team","instance":"nobody"},)"
                                   R"({"host":"example.com","workspace":"other","instance":"工作"}])");
  // No workspace is current: the rule names its own.
  writeText(work() / "conf.json", R"({"Path":"","lastWorkspace":""})");
  testsupport::ProgramRun run = lumoset({"open", "https://sub.example.com/page"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "已在 工作 中打开\n");
  waitForLock(data() / "other" / "工作");
  EXPECT_EQ(processesUsing(data() / "team"), std::vector<int>{});

  // No rule: the user would choose in the picker, which needs a display.
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    sandbox.setText(variable, "");
    testsupport::unsetEnv(variable);
  }
  const std::string noChoice =
      "没有适用于此链接的规则，请用 --instance 指定实例\n"
      "Error: cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set\n";
  run = lumoset({"open", "https://notexample.com/"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, noChoice);
  // A rule whose instance is gone is passed over.
  run = lumoset({"open", "https://gone.example/"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, noChoice);
  run = lumoset({"open", "javascript:alert(1)"});
  EXPECT_EQ(run.err, "不支持的链接\n");
  EXPECT_EQ(readText(work() / "conf.json"), R"({"Path":"","lastWorkspace":""})");
}

// A workspace whose program is named chromium but whose type is firefox: no command starts it
// with the profile, neither by the instance's name nor by a link's rule, nor restarts a browser
// that runs.
TEST_F(CommandLine, NoCommandStartsAProgramOfTheOtherFamilyThanTheType) {
  const fs::path chromium = root() / "bin" / "chromium";
  fs::create_directories(chromium.parent_path());
  fs::create_symlink(LUMOSET_FAKE_LOCKING_BROWSER, chromium);
  const auto useType = [&](const std::string& type) {
    writeText(data() / "team" / "workspace.json",
              R"({"browserPath":")" + chromium.string() + R"(","browserType":")" + type + R"(","workspace":"team"})");
  };
  useType("chrome");
  ASSERT_EQ(lumoset({"start", "a"}).out, "已启动 a\n");
  waitForLock(data() / "team" / "a");
  const std::vector<int> running = processesUsing(data() / "team" / "a");
  ASSERT_EQ(running.size(), 1u);

  useType("firefox");
  writeText(work() / "links.json", R"([{"host":"example.com","workspace":"team","instance":"b"}])");
  const std::vector<std::vector<std::string>> commands = {
      {"start", "b"},
      {"start", "--all"},
      {"open", "--instance", "b", "https://example.com/"},
      {"open", "https://example.com/"},
      {"restart", "a"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(testing::PrintToString(command));
    const testsupport::ProgramRun run = lumoset(command);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, testing::HasSubstr("浏览器类型与浏览器路径不符\n"));
  }
  EXPECT_EQ(processesUsing(data() / "team" / "b"), std::vector<int>{});
  EXPECT_EQ(processesUsing(data() / "team" / "a"), running);
}

// A new name with a blank at its end, or a blank alone, is refused; a name made so before is
// still started and stopped by its own name.
TEST_F(CommandLine, ANewNameWithABlankAtItsEndIsRefusedAndAnOldOneIsStillFound) {
  for (const char* name : {" ", "办公日常办公 ", "\u3000"}) {
    SCOPED_TRACE(testing::PrintToString(name));
    const testsupport::ProgramRun run = lumoset({"add", name});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "名称不合法\n");
    EXPECT_FALSE(fs::exists(data() / "team" / name));
  }
  fs::create_directories(data() / "team" / "办公日常办公 ");
  const testsupport::ProgramRun started = lumoset({"start", "办公日常办公 "});
  EXPECT_EQ(started.status, 0) << started.err;
  waitForLock(data() / "team" / "办公日常办公 ");
  const testsupport::ProgramRun stopped = lumoset({"stop", "办公日常办公 "});
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  EXPECT_EQ(processesUsing(data() / "team" / "办公日常办公 "), std::vector<int>{});
}

TEST_F(CommandLine, AnEmptyNameIsRefusedAndTouchesNothing) {
  const auto tree = [&] {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(data())) paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  const std::vector<std::string> before = tree();
  for (const char* command : {"start", "restart", "stop", "add"}) {
    SCOPED_TRACE(command);
    const testsupport::ProgramRun run = lumoset({command, ""});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "名称不合法\n");
    // No browser was started on the workspace's own directory.
    EXPECT_EQ(processesUsing(data()), std::vector<int>{});
  }
  EXPECT_EQ(tree(), before);
  EXPECT_EQ(readText(work() / "conf.json"), kConf);
}

TEST_F(CommandLine, AStartWithAutomationOnPrintsTheAddressOnceTheBrowserListens) {
  writeText(data() / "team" / "settings.json", R"({"instances":{"b":{"automation":true}}})");
  sandbox.setText("LUMOSET_FAKE_PORT_DELAY_MS", "300");
  const testsupport::ProgramRun started = lumoset({"start", "--json", "b"});
  ASSERT_EQ(started.status, 0) << started.err;
  EXPECT_EQ(started.err, "");
  const nlohmann::json address = nlohmann::json::parse(started.out);
  const int port = address.at("port").get<int>();
  EXPECT_EQ(started.out, R"({"port":)" + std::to_string(port) + R"(,"webSocketDebuggerUrl":"ws://127.0.0.1:)" +
                             std::to_string(port) +
                             R"(/devtools/browser/fake"})"
                             "\n");
  // The fake browser writes the port it listens on, after the profile's arguments.
  EXPECT_EQ(readText(data() / "team" / "b" / "DevToolsActivePort"), std::to_string(port) + "\n/devtools/browser/fake");

  // For people: what was done, then the address; without automation only what was done.
  ASSERT_EQ(lumoset({"stop", "b"}).status, 0);
  const testsupport::ProgramRun restarted = lumoset({"restart", "b"});
  EXPECT_EQ(restarted.status, 0) << restarted.err;
  const int again = std::stoi(readText(data() / "team" / "b" / "DevToolsActivePort"));
  EXPECT_EQ(restarted.out, "已重启 b\n调试地址: ws://127.0.0.1:" + std::to_string(again) + "/devtools/browser/fake\n");
  EXPECT_EQ(lumoset({"start", "--json", "a"}).out, "null\n");

  // A browser that never tells its port: the start is done, the address is not known.
  ASSERT_EQ(lumoset({"stop", "b"}).status, 0);
  sandbox.setText("LUMOSET_FAKE_PORT", "silent");
  const testsupport::ProgramRun silent = lumoset({"start", "--json", "b"});
  EXPECT_EQ(silent.status, 1);
  EXPECT_EQ(silent.out, "");
  EXPECT_EQ(silent.err, "等待调试地址超时\n");
}

// The working directory of the test process, for one scope: a command run from another
// directory than the data's, as a desktop or a script starts it.
class InDirectory {
 public:
  explicit InDirectory(const fs::path& dir) : old_(fs::current_path()) {
    fs::create_directories(dir);
    fs::current_path(dir);
  }
  ~InDirectory() { fs::current_path(old_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path old_;
};

bool isEmptyDirectory(const fs::path& dir) { return fs::is_directory(dir) && fs::is_empty(dir); }

// --data-dir names the data, whichever directory the command runs in; where it runs stays
// as it was.
TEST_F(CommandLine, DataDirActsOnThatDirectoryFromAnywhere) {
  writeText(work() / "links.json", R"([{"host":"example.com","workspace":"team","instance":"b"}])");
  const fs::path elsewhere = root() / "elsewhere";
  InDirectory in(elsewhere);
  struct DataDirCase {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::function<void()> check;
  };
  const DataDirCase cases[] = {
      {"OpenWithARule",
       {"open", "https://example.com/page"},
       "已在 b 中打开\n",
       [&] {
         waitForLock(data() / "team" / "b");
         const std::vector<int> browser = processesUsing(data() / "team" / "b");
         ASSERT_EQ(browser.size(), 1u);
         EXPECT_NE(
             readText(fs::path("/proc") / std::to_string(browser[0]) / "cmdline").find("https://example.com/page"),
             std::string::npos);
       }},
      {"Status",
       {"status", "--workspace", "other"},
       "实例名称  状态    进程\nx\\x09y    未运行\n工作      未运行\n",
       [] {}},
      {"Add", {"add", "c"}, "已添加 c\n", [&] { EXPECT_TRUE(fs::is_directory(data() / "team" / "c")); }},
  };
  for (const DataDirCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--data-dir", work().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testsupport::ProgramRun run = lumoset(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    c.check();
    EXPECT_TRUE(isEmptyDirectory(elsewhere));
  }
  EXPECT_EQ(readText(work() / "conf.json"), kConf);
  EXPECT_EQ(lumoset({"--data-dir", work().string(), "stop", "b"}).status, 0);

  // A directory that is not there is entered by no one, and made by no one.
  const testsupport::ProgramRun missing = lumoset({"--data-dir", (root() / "missing").string(), "status"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Error: chdir " + (root() / "missing").string() + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(root() / "missing"));
  const testsupport::ProgramRun both = lumoset({"--data-home", "--data-dir", work().string(), "status"});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err, usageError("options '--data-home' and '--data-dir' exclude each other"));
}

// A command that only reads, or opens a link, finds no data in a directory without conf.json
// and data/: it says so and makes neither there. Help and the version need no data.
TEST_F(CommandLine, ReadingCommandsWhereThereIsNoDataMakeNothingAndSaySo) {
  // A rule of the data elsewhere must not be taken for one of this directory.
  writeText(work() / "links.json", R"([{"host":"example.com","workspace":"team","instance":"a"}])");
  const fs::path empty = root() / "空 目录";
  InDirectory in(empty);
  const std::string noData = std::string("此目录中没有 Lumoset 的数据：") + fs::current_path().string() + "\n";
  struct ReadCase {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const ReadCase cases[] = {
      {{"workspaces"}, 1, noData},
      {{"instances"}, 1, noData},
      {{"instances", "--workspace", "team"}, 1, noData},
      {{"status", "--json"}, 1, noData},
      {{"open", "https://example.com/"}, 1, noData},
      {{"open", "--instance", "a", "https://example.com/"}, 1, noData},
      {{"sync", "status"}, 1, noData},
      {{"help"}, 0, ""},
      {{"--help"}, 0, ""},
      {{"--version"}, 0, ""},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const testsupport::ProgramRun run = lumoset(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    if (c.status != 0) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(isEmptyDirectory(empty));
  }
  EXPECT_EQ(processesUsing(data()), std::vector<int>{});
}

// The link handler's entry as xdg-open runs it outside a desktop environment, where no one
// goes to the entry's Path: from another directory, the link reaches the instance of the
// data directory's rule, and the caller's directory stays empty.
TEST_F(CommandLine, TheLinkHandlerRunByXdgOpenFromElsewhereOpensInTheRulesInstance) {
  // The data in a directory whose name is no ASCII.
  const fs::path dataDir = root() / "数据";
  fs::rename(work(), dataDir);
  fs::create_directories(work());
  writeText(dataDir / "links.json", R"([{"host":"example.com","workspace":"team","instance":"b"}])");
  ProgramCall call;
  call.program = LUMOSET_PROGRAM;
  call.workDir = dataDir.string();
  writeText(root() / "data-home" / "applications" / "lumoset-open.desktop", linkHandlerText(call));
  writeText(root() / "config" / "mimeapps.list",
            "[Default Applications]\nx-scheme-handler/http=lumoset-open.desktop;\n"
            "x-scheme-handler/https=lumoset-open.desktop;\n");
  // A session without a desktop environment: xdg-open's own reading of the entry, which only
  // asks that some display be named (none is opened: the rule chooses the instance).
  sandbox.setText("PATH", std::string(std::getenv("PATH")) + ":/usr/bin:/bin");
  for (const char* variable : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION",
                               "BROWSER", "DISPLAY"}) {
    sandbox.setText(variable, "");
    testsupport::unsetEnv(variable);
  }
  sandbox.setText("WAYLAND_DISPLAY", "lumoset-test-no-compositor");

  const fs::path caller = root() / "caller";
  InDirectory in(caller);
  const testsupport::ProgramRun run = runProgram("/usr/bin/xdg-open", {"https://example.com/from-xdg-open"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const fs::path profile = dataDir / "data" / "team" / "b";
  waitForLock(profile);
  const std::vector<int> browser = processesUsing(profile);
  ASSERT_EQ(browser.size(), 1u);
  EXPECT_NE(
      readText(fs::path("/proc") / std::to_string(browser[0]) / "cmdline").find("https://example.com/from-xdg-open"),
      std::string::npos);
  EXPECT_TRUE(isEmptyDirectory(caller));
  EXPECT_EQ(lumoset({"--data-dir", dataDir.string(), "stop", "b"}).status, 0);
}

}  // namespace
}  // namespace lumoset
