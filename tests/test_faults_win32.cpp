// Windows: a writer killed at random moments (TerminateProcess, which no program can catch)
// in the middle of changing conf.json and a workspace.json through the store. Each file is
// only ever the old record or a new one, a change that had returned before the kill is there,
// and at most one temporary file per file is left, which the next write removes. (The POSIX
// build's test_faults kills 1,000 times; a process start costs far more here, so fewer.)
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "store/conf.h"
#include "base/json.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;

constexpr int kKills = 100;
constexpr std::size_t kTail = 100;

std::string value(char tag, int round, long j) {
  return std::string(1, tag) + std::to_string(round) + "." + std::to_string(j) + ":" + std::string(kTail, tag);
}

// The sequence number of a whole value of round r for the tag, or -1 when it is none.
long indexInRound(const std::string& text, char tag, int round) {
  const std::string head = std::string(1, tag) + std::to_string(round) + ".";
  if (text.rfind(head, 0) != 0) return -1;
  const auto colon = text.find(':', head.size());
  if (colon == std::string::npos || colon == head.size()) return -1;
  for (std::size_t i = head.size(); i < colon; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
  }
  if (text.compare(colon + 1, std::string::npos, std::string(kTail, tag)) != 0) return -1;
  return std::stol(text.substr(head.size(), colon - head.size()));
}

class KilledWriter : public testsupport::SandboxTest {
 protected:
  void SetUp() override {
    testing::internal::CaptureStdout();  // the store prints a line per write
    testsupport::writeText(data() / "team" / "workspace.json",
                           toJson(WorkspaceConf{value('b', 0, 0), value('t', 0, 0), "team"}));
    ASSERT_TRUE(readConfig().ok());
    ASSERT_TRUE(SetWorkSpace("team").ok());
    ASSERT_TRUE(SetPath(value('p', 0, 0)).ok());
  }
  void TearDown() override { testing::internal::GetCapturedStdout(); }

  // This program again as a writer of round r (main below), its standard error a pipe down
  // which it sends one byte after each change has returned.
  HANDLE startWriter(int round, HANDLE& progress) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return nullptr;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                     0, nullptr);
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::wstring commandLine = L"\"" + self + L"\"";
    ::SetEnvironmentVariableW(L"LUMOSET_KILLED_WRITER_ROUND", std::to_wstring(round).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = nul;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION started{};
    const BOOL ok = ::CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                     &startup, &started);
    ::SetEnvironmentVariableW(L"LUMOSET_KILLED_WRITER_ROUND", nullptr);
    ::CloseHandle(writeEnd);
    ::CloseHandle(nul);
    if (!ok) {
      ::CloseHandle(readEnd);
      return nullptr;
    }
    ::CloseHandle(started.hThread);
    progress = readEnd;
    return started.hProcess;
  }

  // Waits until the writer has finished n changes; false when it ended first.
  static bool awaitChanges(HANDLE progress, int n) {
    for (int seen = 0; seen < n;) {
      char done;
      DWORD got = 0;
      if (!::ReadFile(progress, &done, 1, &got, nullptr) || got != 1) return false;
      ++seen;
    }
    return true;
  }
};

TEST_F(KilledWriter, EachFileIsTheOldOrTheNewRecordAfterEveryKill) {
  const fs::path confFile = work() / "conf.json";
  const fs::path teamFile = data() / "team" / "workspace.json";
  std::string path = value('p', 0, 0), browser = value('b', 0, 0), type = value('t', 0, 0);

  std::mt19937 random(20240601u);
  std::uniform_int_distribution<int> finished(0, 4);
  std::uniform_int_distribution<int> delayMillis(0, 30);
  int failures = 0;
  for (int round = 1; round <= kKills && failures < 5; ++round) {
    HANDLE progress = nullptr;
    const HANDLE writer = startWriter(round, progress);
    ASSERT_NE(writer, nullptr);
    const int changes = finished(random);
    const bool reached = awaitChanges(progress, changes);
    ::Sleep(static_cast<DWORD>(delayMillis(random)));
    ::TerminateProcess(writer, 137);
    ASSERT_EQ(::WaitForSingleObject(writer, 60000), WAIT_OBJECT_0);
    DWORD status = 0;
    ::GetExitCodeProcess(writer, &status);
    ::CloseHandle(writer);
    ::CloseHandle(progress);
    ASSERT_TRUE(reached && status == 137) << "round " << round << ": the writer ended on its own with " << status;

    std::string confPath, confLast;
    const json::Field confFields[] = {{"Path", &confPath}, {"lastWorkspace", &confLast}};
    const std::string confBytes = readText(confFile);
    WorkspaceConf team;
    const json::Field teamFields[] = {{"browserPath", &team.BrowserPath},
                                      {"browserType", &team.BrowserType},
                                      {"workspace", &team.Workspace}};
    const std::string teamBytes = readText(teamFile);
    const auto holds = [&](const std::string& now, const std::string& old, char tag, int returned) {
      const long index = indexInRound(now, tag, round);
      if (returned > 0) return index >= returned;
      return now == old || index >= 1;
    };
    const bool confOk = json::readRecord(confBytes, confFields).status == json::ReadStatus::Ok &&
                        confLast == "team" && holds(confPath, path, 'p', (changes + 2) / 3);
    const bool teamOk = json::readRecord(teamBytes, teamFields).status == json::ReadStatus::Ok &&
                        team.Workspace == "team" && holds(team.BrowserPath, browser, 'b', (changes + 1) / 3) &&
                        holds(team.BrowserType, type, 't', changes / 3);
    EXPECT_TRUE(confOk) << "round " << round << " after " << changes << " changes: conf.json holds " << confBytes;
    EXPECT_TRUE(teamOk) << "round " << round << " after " << changes << " changes: workspace.json holds "
                        << teamBytes;
    if (!confOk || !teamOk) {
      ++failures;
      continue;
    }
    path = confPath;
    browser = team.BrowserPath;
    type = team.BrowserType;
  }

  const auto leftovers = [&] {
    std::vector<std::string> names;
    for (const fs::path& dir : {work(), data() / "team"}) {
      for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".tmp") names.push_back(testsupport::u8string(entry.path().filename()));
      }
    }
    return names;
  };
  const std::vector<std::string> left = leftovers();
  EXPECT_LE(left.size(), 2u) << "at most one temporary per file";
  for (const std::string& name : left) {
    EXPECT_TRUE(name == ".conf.json.tmp" || name == ".workspace.json.tmp") << name;
  }
  ASSERT_TRUE(SetPath(value('p', 0, 1)).ok());
  ASSERT_TRUE(SetBrowserPath(value('b', 0, 1)).ok());
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace lumoset

// A writer started by the test above: it changes conf.json's Path, then the team's path, then
// its type, over and over until it is killed, and sends one byte down its standard error
// after each change has returned.
int main(int argc, char** argv) {
  if (const char* round = std::getenv("LUMOSET_KILLED_WRITER_ROUND")) {
    const int r = std::atoi(round);
    if (!lumoset::readConfig().ok()) return 2;
    const HANDLE progress = ::GetStdHandle(STD_ERROR_HANDLE);
    const auto done = [&] {
      DWORD written = 0;
      return ::WriteFile(progress, "d", 1, &written, nullptr) && written == 1;
    };
    for (long j = 1; j < 1000000; ++j) {
      if (!lumoset::SetPath(lumoset::value('p', r, j)).ok() || !done()) return 3;
      if (!lumoset::SetBrowserPath(lumoset::value('b', r, j)).ok() || !done()) return 3;
      if (!lumoset::SetBrowserType(lumoset::value('t', r, j)).ok() || !done()) return 3;
    }
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
