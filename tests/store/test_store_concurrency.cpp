// Changes of conf.json and of one workspace.json running at the same time as reads of them,
// from threads and from other processes. Every written value carries its sequence number and
// a long, checkable tail: a reader must only ever see whole records made of whole values, and
// each writer's values must never go back to an older one (which a lost update would show).
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "store/conf.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Fewer under Windows: where the system has no POSIX rename (Wine among them), each rename
// waits until no reader has the file open, which the readers here rarely allow.
constexpr int kWrites = 50;
#else
constexpr int kWrites = 200;
#endif
constexpr std::size_t kTail = 1000;

std::string value(char tag, int index) {
  return std::string(1, tag) + std::to_string(index) + ":" + std::string(kTail, tag);
}

// The sequence number of a value written by value(tag, ...), or -1 when the text is not one.
int indexOf(char tag, const std::string& text) {
  if (text.size() < 3 || text[0] != tag) return -1;
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon < 2) return -1;
  int index = 0;
  for (std::size_t i = 1; i < colon; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    index = index * 10 + (text[i] - '0');
  }
  return text == value(tag, index) ? index : -1;
}

// Checks one observation of a field against what the same reader saw before.
class Sequence {
 public:
  explicit Sequence(char tag) : tag_(tag) {}
  // False when the value is not whole or is older than one seen before.
  bool see(const std::string& text) {
    const int index = indexOf(tag_, text);
    if (index < last_) return false;
    last_ = index;
    return true;
  }

 private:
  char tag_;
  int last_ = 0;
};

struct Failures {
  std::atomic<int> count{0};
  std::atomic<long> reads{0};
  void fail() { ++count; }
};

// Runs the readers until the writers are done.
void runConcurrently(const std::vector<std::function<void()>>& writers,
                     const std::vector<std::function<void(const std::atomic<bool>&)>>& readers) {
  std::atomic<bool> done{false};
  std::vector<std::thread> readerThreads;
  for (const auto& reader : readers) readerThreads.emplace_back([&] { reader(done); });
  std::vector<std::thread> writerThreads;
  for (const auto& writer : writers) writerThreads.emplace_back(writer);
  for (auto& t : writerThreads) t.join();
  done = true;
  for (auto& t : readerThreads) t.join();
}

WorkspaceConf decodeWorkspace(const std::string& bytes, bool& ok) {
  WorkspaceConf conf;
  const json::Field fields[] = {
      {"browserPath", &conf.BrowserPath}, {"browserType", &conf.BrowserType}, {"workspace", &conf.Workspace}};
  ok = json::readRecord(bytes, fields).status == json::ReadStatus::Ok;
  return conf;
}

class StoreConcurrency : public testsupport::SandboxTest {
 protected:
  void SetUp() override {
    testsupport::SandboxTest::SetUp();
    testing::internal::CaptureStdout();  // the store prints a line per write
    const Result<void> loaded = readConfig();
    ASSERT_TRUE(loaded.ok()) << loaded.error().text;
  }
  void TearDown() override {
    testing::internal::GetCapturedStdout();
    testsupport::SandboxTest::TearDown();
  }

  void makeTeam() {
    fs::create_directories(data() / "team");
    ASSERT_TRUE(WriteToFile({value('b', 0), value('t', 0), "team"}).ok());
    ASSERT_TRUE(SetWorkSpace("team").ok());
  }

  // Between two reads of a file's bytes. On Windows a replace waits for a moment when no reader
  // has the old file open (ten seconds at most), which readers opening it in a loop without a
  // pause can deny it on a loaded machine; the program's own readers come every few hundred
  // milliseconds. Elsewhere a rename never waits, and the readers spin.
  static void betweenReads() {
#ifdef _WIN32
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
#endif
  }

  // A reader of the team's record, through the store and as raw bytes.
  std::function<void(const std::atomic<bool>&)> workspaceReader(Failures& failures) {
    return [&failures, file = (data() / "team" / "workspace.json").string()](const std::atomic<bool>& done) {
      Sequence paths('b'), types('t'), rawPaths('b'), rawTypes('t');
      while (!done) {
        const Result<WorkspaceConf> read = readWorkspaceConf("team");
        if (!read || !paths.see(read->BrowserPath) || !types.see(read->BrowserType) || read->Workspace != "team") {
          failures.fail();
        }
        bool ok = false;
        const WorkspaceConf raw = decodeWorkspace(testsupport::readText(file), ok);
        if (!ok || !rawPaths.see(raw.BrowserPath) || !rawTypes.see(raw.BrowserType)) failures.fail();
        ++failures.reads;
        betweenReads();
      }
    };
  }

  void expectFinalTeamRecord() {
    const Result<WorkspaceConf> read = readWorkspaceConf("team");
    ASSERT_TRUE(read.ok()) << read.error().text;
    EXPECT_EQ(read->BrowserPath, value('b', kWrites));
    EXPECT_EQ(read->BrowserType, value('t', kWrites));
    EXPECT_EQ(read->Workspace, "team");
  }
};

TEST_F(StoreConcurrency, ConfReadersSeeWholeRecordsAndTheFileEndsAsTheMemory) {
  ASSERT_TRUE(SetPath(value('p', 0)).ok());
  ASSERT_TRUE(SetWorkSpace(value('w', 0)).ok());
  Failures failures;
  const auto memoryReader = [&](const std::atomic<bool>& done) {
    Sequence paths('p'), names('w');
    while (!done) {
      const AppConf conf = appConfCopy();
      if (!paths.see(conf.Path) || !names.see(conf.LastWorkspace)) failures.fail();
      ++failures.reads;
    }
  };
  const auto fileReader = [&](const std::atomic<bool>& done) {
    Sequence paths('p'), names('w');
    while (!done) {
      std::string path, name;
      const json::Field fields[] = {{"Path", &path}, {"lastWorkspace", &name}};
      const auto read = json::readRecord(testsupport::readText("conf.json"), fields);
      if (read.status != json::ReadStatus::Ok || !paths.see(path) || !names.see(name)) failures.fail();
      ++failures.reads;
      betweenReads();
    }
  };
  runConcurrently({[] {
                     for (int i = 1; i <= kWrites; ++i) EXPECT_TRUE(SetPath(value('p', i)).ok());
                   },
                   [] {
                     for (int i = 1; i <= kWrites; ++i) EXPECT_TRUE(SetWorkSpace(value('w', i)).ok());
                   }},
                  {memoryReader, memoryReader, fileReader, fileReader});

  EXPECT_EQ(failures.count, 0);
  EXPECT_GT(failures.reads, 0);
  EXPECT_EQ(appConfCopy().Path, value('p', kWrites));
  EXPECT_EQ(appConfCopy().LastWorkspace, value('w', kWrites));
  EXPECT_EQ(testsupport::readText("conf.json"), toJson(appConfCopy()));
}

TEST_F(StoreConcurrency, WorkspaceChangesFromThreadsNeitherTearNorLoseAnUpdate) {
  makeTeam();
  Failures failures;
  runConcurrently({[] {
                     for (int i = 1; i <= kWrites; ++i) EXPECT_TRUE(SetBrowserPath(value('b', i)).ok());
                   },
                   [] {
                     for (int i = 1; i <= kWrites; ++i) EXPECT_TRUE(SetBrowserType(value('t', i)).ok());
                   },
                   [] {
                     // conf.json changes at the same time; the current workspace stays the same.
                     for (int i = 1; i <= kWrites; ++i) EXPECT_TRUE(SetPath(value('p', i)).ok());
                   }},
                  {workspaceReader(failures), workspaceReader(failures)});

  EXPECT_EQ(failures.count, 0);
  EXPECT_GT(failures.reads, 0);
  expectFinalTeamRecord();
  EXPECT_EQ(testsupport::readText("conf.json"), toJson(AppConf{value('p', kWrites), "team"}));
}

#ifdef _WIN32
// Windows has no fork: the writers are this program again, started with LUMOSET_CHILD_CHANGE
// naming the field they change (main below), in the same working directory.
HANDLE startWriter(const wchar_t* change) {
  const std::wstring self = testsupport::thisProgram().wstring();
  std::wstring commandLine = L"\"" + self + L"\"";
  ::SetEnvironmentVariableW(L"LUMOSET_CHILD_CHANGE", change);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  const BOOL ok = ::CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &started);
  ::SetEnvironmentVariableW(L"LUMOSET_CHILD_CHANGE", nullptr);
  if (!ok) return nullptr;
  ::CloseHandle(started.hThread);
  return started.hProcess;
}

DWORD waitForExit(HANDLE process) {
  DWORD status = 0xFFFFFFFF;
  if (::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0) ::GetExitCodeProcess(process, &status);
  ::CloseHandle(process);
  return status;
}

TEST_F(StoreConcurrency, WorkspaceChangesFromOtherProcessesNeitherTearNorLoseAnUpdate) {
  makeTeam();
  std::fflush(stdout);
  const HANDLE paths = startWriter(L"path");
  const HANDLE types = startWriter(L"type");
  ASSERT_NE(paths, nullptr);
  ASSERT_NE(types, nullptr);

  Failures failures;
  DWORD statusPaths = 1, statusTypes = 1;
  runConcurrently({[&] {
                    statusPaths = waitForExit(paths);
                    statusTypes = waitForExit(types);
                  }},
                  {workspaceReader(failures), workspaceReader(failures)});

  EXPECT_EQ(statusPaths, 0u);
  EXPECT_EQ(statusTypes, 0u);
  EXPECT_EQ(failures.count, 0);
  EXPECT_GT(failures.reads, 0);
  expectFinalTeamRecord();
}
#else
TEST_F(StoreConcurrency, WorkspaceChangesFromOtherProcessesNeitherTearNorLoseAnUpdate) {
  makeTeam();
  std::fflush(stdout);
  const auto spawn = [](std::function<bool(int)> change) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      bool ok = true;
      for (int i = 1; i <= kWrites; ++i) ok = change(i) && ok;
      std::fflush(stdout);
      ::_exit(ok ? 0 : 1);
    }
    return pid;
  };
  const pid_t paths = spawn([](int i) { return SetBrowserPath(value('b', i)).ok(); });
  const pid_t types = spawn([](int i) { return SetBrowserType(value('t', i)).ok(); });
  ASSERT_GT(paths, 0);
  ASSERT_GT(types, 0);

  Failures failures;
  int statusPaths = -1, statusTypes = -1;
  runConcurrently({[&] {
                    ::waitpid(paths, &statusPaths, 0);
                    ::waitpid(types, &statusTypes, 0);
                  }},
                  {workspaceReader(failures), workspaceReader(failures)});

  EXPECT_TRUE(WIFEXITED(statusPaths) && WEXITSTATUS(statusPaths) == 0);
  EXPECT_TRUE(WIFEXITED(statusTypes) && WEXITSTATUS(statusTypes) == 0);
  EXPECT_EQ(failures.count, 0);
  EXPECT_GT(failures.reads, 0);
  expectFinalTeamRecord();
}

#endif

}  // namespace
}  // namespace lumoset

#ifdef _WIN32
// A writer started by the test above: it loads conf.json (whose current workspace is the
// team) and makes its kWrites changes of one field, then ends with 0 when each succeeded.
int main(int argc, char** argv) {
  if (const char* change = std::getenv("LUMOSET_CHILD_CHANGE")) {
    std::FILE* discarded = std::freopen("NUL", "w", stdout);  // the store prints a line per write
    static_cast<void>(discarded);
    if (!lumoset::readConfig().ok()) return 2;
    const bool paths = std::string(change) == "path";
    bool ok = true;
    for (int i = 1; i <= lumoset::kWrites; ++i) {
      ok = (paths ? lumoset::SetBrowserPath(lumoset::value('b', i)).ok()
                  : lumoset::SetBrowserType(lumoset::value('t', i)).ok()) &&
           ok;
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
#endif
