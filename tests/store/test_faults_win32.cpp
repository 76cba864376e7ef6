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
#include "support/killed_writer.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;

constexpr int kKills = 100;

using testsupport::writerValue;

class KilledWriter : public testsupport::SandboxTest {
 protected:
  void SetUp() override {
    testing::internal::CaptureStdout();  // the store prints a line per write
    testsupport::writeText(data() / "team" / "workspace.json",
                           toJson(WorkspaceConf{writerValue('b', 0, 0), writerValue('t', 0, 0), "team"}));
    ASSERT_TRUE(readConfig().ok());
    ASSERT_TRUE(SetWorkSpace("team").ok());
    ASSERT_TRUE(SetPath(writerValue('p', 0, 0)).ok());
  }
  void TearDown() override { testing::internal::GetCapturedStdout(); }

  // This program again as a writer of round r (main below), its standard error a pipe down
  // which it sends one byte after each change has returned.
  HANDLE startWriter(int round, HANDLE& progress) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return nullptr;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const HANDLE nul =
        ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    const std::wstring self = testsupport::thisProgram().wstring();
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
  testsupport::KilledWriterFiles files;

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

    if (!files.check(readText(confFile), readText(teamFile), round, changes)) ++failures;
  }

  // The temporaries left behind go with the next write of the same file.
  const std::vector<fs::path> dirs = {work(), data() / "team"};
  testsupport::expectAtMostOneTemporaryPerFile(testsupport::temporaryFiles(dirs));
  ASSERT_TRUE(SetPath(writerValue('p', 0, 1)).ok());
  ASSERT_TRUE(SetBrowserPath(writerValue('b', 0, 1)).ok());
  EXPECT_EQ(testsupport::temporaryFiles(dirs), std::vector<std::string>{});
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
      if (!lumoset::SetPath(lumoset::testsupport::writerValue('p', r, j)).ok() || !done()) return 3;
      if (!lumoset::SetBrowserPath(lumoset::testsupport::writerValue('b', r, j)).ok() || !done()) return 3;
      if (!lumoset::SetBrowserType(lumoset::testsupport::writerValue('t', r, j)).ok() || !done()) return 3;
    }
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
