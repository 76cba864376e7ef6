// Faults while the configuration files are written: a writer killed at random moments, a
// disk that fills up in the middle of a write, and files that are read-only. A file is only
// ever the old record or the new one, and a write that fails gets its documented answer and
// leaves nothing behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "home/home_event.h"
#include "service/dto.h"
#include "store/conf.h"
#include "support/killed_writer.h"
#include "support/operations.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;

// ---- a writer killed at random moments ----

constexpr int kKills = 1000;

using testsupport::writerValue;

class KilledWriter : public testsupport::Operations {
 protected:
  KilledWriter() {
    testsupport::writeText(data() / "team" / "workspace.json",
                           toJson(WorkspaceConf{writerValue('b', 0, 0), writerValue('t', 0, 0), "team"}));
    if (!SetWorkSpace("team").ok() || !SetPath(writerValue('p', 0, 0)).ok()) throw std::runtime_error("set-up failed");
  }

  // A child that changes conf.json's Path, then workspace.json's path, then its type, through
  // the store, over and over until it is killed. It sends one byte down `progress` after each
  // change has returned.
  pid_t startWriter(int round, int& progress) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return -1;
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipeEnds[0]);
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      const char done = 'd';
      for (long j = 1; j < 1000000; ++j) {
        if (!SetPath(writerValue('p', round, j)).ok()) ::_exit(3);
        if (::write(pipeEnds[1], &done, 1) != 1) ::_exit(4);
        if (!SetBrowserPath(writerValue('b', round, j)).ok()) ::_exit(3);
        if (::write(pipeEnds[1], &done, 1) != 1) ::_exit(4);
        if (!SetBrowserType(writerValue('t', round, j)).ok()) ::_exit(3);
        if (::write(pipeEnds[1], &done, 1) != 1) ::_exit(4);
      }
      ::_exit(0);
    }
    ::close(pipeEnds[1]);
    progress = pipeEnds[0];
    return pid;
  }

  // Waits until the writer has finished n changes; false when it ended first.
  static bool awaitChanges(int progress, int n) {
    for (int seen = 0; seen < n;) {
      char done;
      const ssize_t got = ::read(progress, &done, 1);
      if (got == 1)
        ++seen;
      else if (got == 0 || errno != EINTR)
        return false;
    }
    return true;
  }
};

TEST_F(KilledWriter, EachFileIsTheOldOrTheNewRecordAfterEveryKill) {
  const fs::path confFile = sandbox.work() / "conf.json";
  const fs::path teamFile = data() / "team" / "workspace.json";
  testsupport::KilledWriterFiles files;

  // How long one change takes here, so the kills can be spread over the writes themselves.
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(SetPath(writerValue('p', 0, 0)).ok());
  const auto oneChange = std::clamp<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin).count() / 10, 50,
      50000);

  // Each round lets the writer finish a random number of changes, then kills it at a random
  // moment within about the next two.
  std::mt19937 random(20240601u);
  std::uniform_int_distribution<int> finished(0, 4);
  std::uniform_int_distribution<long> delayMicros(0, 2 * oneChange);
  int failures = 0;
  for (int round = 1; round <= kKills && failures < 5; ++round) {
    int progress = -1;
    const pid_t writer = startWriter(round, progress);
    ASSERT_GT(writer, 0);
    const int changes = finished(random);
    const bool reached = awaitChanges(progress, changes);
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
    ::kill(writer, SIGKILL);
    ::close(progress);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(reached && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << ": the writer ended on its own with status " << status;

    if (!files.check(readText(confFile), readText(teamFile), round, changes)) ++failures;
  }

  // The temporaries left behind go with the next write of the same file.
  const std::vector<fs::path> dirs = {sandbox.work(), data() / "team"};
  const std::vector<std::string> left = testsupport::temporaryFiles(dirs);
  testsupport::expectAtMostOneTemporaryPerFile(left);
  std::printf("%d kills, one change takes about %ld us, temporary files left behind: %zu\n", kKills, oneChange,
              left.size());
  ASSERT_TRUE(SetPath(writerValue('p', 0, 1)).ok());
  ASSERT_TRUE(SetBrowserPath(writerValue('b', 0, 1)).ok());
  EXPECT_EQ(testsupport::temporaryFiles(dirs), std::vector<std::string>{});
}

// ---- writes that fail: disk full, read-only files ----

enum class Fault { DiskFull, ReadOnlyWorkspace, ReadOnlyConf };

struct SaveCase {
  const char* name;
  Fault fault;
  std::function<Dto(HomeEvent&)> operation;
  std::string answer;                   // "{ws}" stands for team's workspace.json, "{data}" for the data directory
  std::function<Dto(HomeEvent&)> next;  // what the process holds afterwards
  std::string nextAnswer;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

constexpr char kTeam[] = R"({"browserPath":"/opt/old","browserType":"edge","workspace":"team"})";
constexpr char kTeamAnswer[] =
    R"({"code":200,"msg":"success","data":{"browserPath":"/opt/old","browserType":"edge","workspace":"team"}})";
const std::string kNotSaved = R"({"code":1,"msg":"保存配置失败","data":)";

class FailedSave : public testsupport::Operations, public ::testing::WithParamInterface<SaveCase> {
 protected:
  FailedSave() {
    testsupport::installFakeBrowser(sandbox.root() / "bin" / "google-chrome");
    makeDefaultBrowser("google-chrome %U");
    workspace("team", kTeam);
    setCurrent("team");
    shell.answerDialog({true, "/opt/new", ""});
  }

  // Runs the operation and then `next` in a child under the fault, and gives back their
  // answers and the error lines, one a line. The fault never touches this process.
  std::string runUnderFault(const SaveCase& c) {
    int out[2];
    if (::pipe(out) != 0) return "pipe failed";
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(out[0]);
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      if (c.fault == Fault::DiskFull) {
        // A disk that fills up: the first bytes of a file still fit, then writing fails.
        // RLIMIT_FSIZE gives that without a small file system to mount: a write that crosses
        // the limit is cut short and the next one fails with EFBIG (SIGXFSZ ignored), just as
        // a full disk gives a short write and then ENOSPC.
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 8;
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      // One after the other: the second shows what the process holds after the first.
      std::string report = toJson(c.operation(home)) + "\n";
      report += toJson(c.next(home)) + "\n";
      for (const auto& line : errorLines()) report += line + "\n";
      const char* p = report.data();
      std::size_t left = report.size();
      while (left > 0) {
        const ssize_t n = ::write(out[1], p, left);
        if (n <= 0) ::_exit(2);
        p += n;
        left -= static_cast<std::size_t>(n);
      }
      ::_exit(0);
    }
    ::close(out[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return report;
  }
};

std::string replaced(std::string text, const std::string& key, const std::string& value) {
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
    text.replace(at, key.size(), value);
  }
  return text;
}

TEST_P(FailedSave, GivesItsDocumentedAnswerAndLeavesTheFilesAsTheyWere) {
  const SaveCase& c = GetParam();
  const fs::path conf = sandbox.work() / "conf.json";
  const fs::path team = data() / "team" / "workspace.json";
  if (c.fault == Fault::ReadOnlyWorkspace) fs::permissions(team, fs::perms(0444));
  if (c.fault == Fault::ReadOnlyConf) fs::permissions(conf, fs::perms(0444));
  const std::string confBefore = readText(conf);
  const std::string teamBefore = readText(team);
  const auto treeBefore = sandbox.tree();

  const std::string report = runUnderFault(c);

  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u) << "two answers and one error line: " << report;
  const auto expand = [&](const std::string& text) {
    return replaced(replaced(replaced(text, "{ws}", team.string()), "{data}", data().string()), "{browser}",
                    (sandbox.root() / "bin" / "google-chrome").string());
  };
  EXPECT_EQ(lines[0], expand(c.answer));
  EXPECT_EQ(lines[1], expand(c.nextAnswer));
  EXPECT_EQ(lines[2].rfind("保存配置失败: ", 0), 0u) << lines[2];
  // Nothing half-written and nothing left behind: no temporary file, no new directory.
  EXPECT_EQ(readText(conf), confBefore);
  EXPECT_EQ(readText(team), teamBefore);
  EXPECT_EQ(sandbox.tree(), treeBefore);
}

Dto selectPath(HomeEvent& h) { return h.SelectPath(""); }
Dto changeType(HomeEvent& h) { return h.ChangeBrowserType("chrome"); }
Dto loadTeam(HomeEvent& h) { return h.LoadCurrWorkspaceConf(); }
Dto current(HomeEvent& h) { return h.GetCurrWorkspace(); }

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedSave,
    ::testing::Values(
        SaveCase{"SelectPathOnAFullDisk", Fault::DiskFull, selectPath,
                 kNotSaved + R"({"Op":"write","Path":"{ws}","Err":27}})", loadTeam, kTeamAnswer},
        SaveCase{"SelectPathOnAReadOnlyRecord", Fault::ReadOnlyWorkspace, selectPath,
                 kNotSaved + R"({"Op":"open","Path":"{ws}","Err":13}})", loadTeam, kTeamAnswer},
        SaveCase{"ChangeBrowserTypeOnAFullDisk", Fault::DiskFull, changeType,
                 kNotSaved + R"({"Op":"write","Path":"{ws}","Err":27}})", loadTeam, kTeamAnswer},
        SaveCase{"ChangeBrowserTypeOnAReadOnlyRecord", Fault::ReadOnlyWorkspace, changeType,
                 kNotSaved + R"({"Op":"open","Path":"{ws}","Err":13}})", loadTeam, kTeamAnswer},
        // The new workspace's directory is taken back, so the name stays free.
        SaveCase{"AddWorkspaceOnAFullDisk", Fault::DiskFull, [](HomeEvent& h) { return h.AddWorkspace("new"); },
                 kNotSaved + R"({"Op":"write","Path":"{data}/new/workspace.json","Err":27}})",
                 [](HomeEvent& h) { return h.ListWorkspace(); }, R"({"code":200,"msg":"success","data":["team"]})"},
        // conf.json: the change holds in memory for this run, and the answer is as usual.
        SaveCase{"SetCurrentWorkspaceOnAFullDisk", Fault::DiskFull,
                 [](HomeEvent& h) { return h.SetCurrentWorkspace("other"); },
                 R"({"code":200,"msg":"success","data":""})", current,
                 R"({"code":200,"msg":"success","data":"other"})"},
        SaveCase{"SetCurrentWorkspaceOnAReadOnlyConf", Fault::ReadOnlyConf,
                 [](HomeEvent& h) { return h.SetCurrentWorkspace("other"); },
                 R"({"code":200,"msg":"success","data":""})", current,
                 R"({"code":200,"msg":"success","data":"other"})"},
        // The path found stays in memory: asked again without any default browser, the
        // answer is the same and neither the lookup nor the dialog is needed.
        SaveCase{"LoadBrowserConfOnAFullDisk", Fault::DiskFull, [](HomeEvent& h) { return h.LoadBrowserConf(); },
                 R"({"code":200,"msg":"success","data":"{browser}"})",
                 [](HomeEvent& h) {
                   ::setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
                   ::setenv("XDG_DATA_DIRS", "/nonexistent", 1);
                   return h.LoadBrowserConf();
                 },
                 R"({"code":200,"msg":"success","data":"{browser}"})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumoset
