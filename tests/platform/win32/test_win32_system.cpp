// Windows: this machine's name and addresses, whether a port listens, running a helper program
// to its end, and notice of entries made, renamed and removed in watched directories.
#include <winsock2.h>
#include <ws2tcpip.h>
// After Winsock's headers, which must come before windows.h.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/change_watch.h"
#include "platform/host.h"
#include "platform/network.h"
#include "platform/run_program.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using platform::ChangeWatch;
using platform::DirectoryChange;
using platform::DirectoryChanges;
using ::testing::Contains;
using ::testing::Each;
using ::testing::Field;
using ::testing::Not;
using ::testing::StartsWith;
using testsupport::Sandbox;
using testsupport::u8path;
using testsupport::u8string;

// --- host -------------------------------------------------------------------------------------

// The address this machine sends from towards a public one: an address of one of its
// interfaces, found without the interface list. Connecting a UDP socket sends nothing.
std::string routedAddress() {
  WSADATA data{};
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return {};
  std::string found;
  const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(53);
  ::inet_pton(AF_INET, "192.0.2.1", &to.sin_addr);
  sockaddr_in from{};
  int size = sizeof from;
  char text[INET_ADDRSTRLEN] = {};
  if (s != INVALID_SOCKET && ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&from), &size) == 0 &&
      ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text) != nullptr) {
    found = text;
  }
  if (s != INVALID_SOCKET) ::closesocket(s);
  ::WSACleanup();
  return found;
}

TEST(Win32Host, NameAndLocalAddresses) {
  const std::string name = platform::hostName();
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name.find('\0'), std::string::npos);

  struct Case {
    const char* address;
    bool local;
  };
  const Case cases[] = {
      {"127.0.0.1", true},       {"::1", true}, {"127.1.2.3", true},   {"8.8.8.8", false}, {"192.0.2.1", false},
      {"not an address", false}, {"", false},   {"127.0.0.1 ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::isLocalAddress(c.address), c.local) << '"' << c.address << '"';

  // An interface's own address, where this machine has a route out.
  const std::string routed = routedAddress();
  if (!routed.empty() && routed.rfind("127.", 0) != 0 && routed != "0.0.0.0") {
    EXPECT_TRUE(platform::isLocalAddress(routed)) << routed;
  }
}

// --- network ----------------------------------------------------------------------------------

// A TCP socket of the test's own on 127.0.0.1, listening or only bound (so that its port is
// taken by no one and refuses connections).
class LoopbackSocket {
 public:
  explicit LoopbackSocket(bool listening) {
    WSADATA data{};
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof at;
    if (socket_ == INVALID_SOCKET || ::bind(socket_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        (listening && ::listen(socket_, 4) != 0) ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
      return;
    }
    port_ = ntohs(at.sin_port);
  }
  ~LoopbackSocket() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    if (started_) ::WSACleanup();
  }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  int port() const { return port_; }

 private:
  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

TEST(Win32Network, OnlyAListeningPortOfAnAddressOfHereAcceptsConnections) {
  const LoopbackSocket listening(true);
  const LoopbackSocket closed(false);
  ASSERT_NE(listening.port(), 0);
  ASSERT_NE(closed.port(), 0);

  struct Case {
    std::string host;
    int port;
    bool accepted;
  };
  const Case cases[] = {
      {"127.0.0.1", listening.port(), true},
      {"localhost", listening.port(), true},
      {"127.0.0.1", closed.port(), false},
      {"localhost", closed.port(), false},
      // Only numeric addresses and "localhost": nothing else is looked up.
      {"LOCALHOST", listening.port(), false},
      {"localhost.", listening.port(), false},
      {"", listening.port(), false},
      {"127.0.0.1", 0, false},
      {"127.0.0.1", listening.port() + 65536, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::acceptsConnections(c.host, c.port), c.accepted) << '"' << c.host << "\" port " << c.port;
  }
}

// --- running a program ------------------------------------------------------------------------

// The test's helper program (tests/support/output_program.cpp), beside this one.
fs::path outputProgram() { return testsupport::besideThisProgram(LUMOSET_OUTPUT_PROGRAM); }

TEST(Win32RunProgram, ArgumentsReachTheProgramUnchangedAndItsOutputsComeBack) {
  const std::vector<std::string> arguments = {
      "plain", "two words", "\"quoted\"", "say \"hi\" now", "trailing\\", "C:\\my dir\\", "", "a\\\\\"b", "名前 ü",
  };
  std::vector<std::string> echoed = {"echo"};
  echoed.insert(echoed.end(), arguments.begin(), arguments.end());
  const auto run = platform::runProgram(u8string(outputProgram()), echoed, std::chrono::seconds(30));
  ASSERT_TRUE(run.ok()) << run.error().text;
  std::string expected;
  for (const std::string& argument : arguments) expected += argument + "\n";
  EXPECT_EQ(run->out, expected);
  EXPECT_EQ(run->err, "error output\n");
  EXPECT_EQ(run->status, 0);
}

TEST(Win32RunProgram, ANameIsFoundInPathWithTheSuffixesOfPathext) {
  Sandbox sandbox;
  const char* oldPath = std::getenv("PATH");
  sandbox.setText("PATH", u8string(outputProgram().parent_path()) + ";" + (oldPath ? oldPath : ""));
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    int status;
  };
  const std::string name = u8string(outputProgram().stem());
  const Case cases[] = {
      {name, {"exit", "7"}, 7},
      {name + ".exe", {"exit", "0"}, 0},
      {u8string(outputProgram()), {"exit", "300"}, 300},
  };
  for (const Case& c : cases) {
    const auto run = platform::runProgram(c.program, c.arguments, std::chrono::seconds(30));
    ASSERT_TRUE(run.ok()) << c.program << ": " << run.error().text;
    EXPECT_EQ(run->status, c.status) << c.program;
  }
}

TEST(Win32RunProgram, EachOutputIsKeptUpToOneMebibyteAndTheRestIsReadAndDropped) {
  const std::size_t kept = 1 << 20;
  const auto run =
      platform::runProgram(u8string(outputProgram()), {"flood", std::to_string(3 * kept)}, std::chrono::seconds(60));
  ASSERT_TRUE(run.ok()) << run.error().text;
  EXPECT_EQ(run->status, 0);
  EXPECT_EQ(run->out, std::string(kept, 'o'));
  EXPECT_EQ(run->err, std::string(kept, 'e'));
}

TEST(Win32RunProgram, WhatCannotBeStartedFailsWithExec) {
  Sandbox sandbox;
  testsupport::writeText(sandbox.root() / "text.exe", "no program\n");
  struct Case {
    std::string program;
    int err;
  };
  const Case cases[] = {
      {"lumoset-no-such-program", ENOENT},
      {u8string(sandbox.root() / "missing.exe"), ENOENT},
      {u8string(sandbox.root() / "no-dir" / "missing.exe"), ENOENT},
      {u8string(sandbox.root()), 0},  // a directory
      {u8string(sandbox.root() / "text.exe"), ENOEXEC},
      {"", ENOENT},
  };
  for (const Case& c : cases) {
    const auto run = platform::runProgram(c.program, {}, std::chrono::seconds(30));
    ASSERT_FALSE(run.ok()) << c.program;
    EXPECT_EQ(run.error().op, "exec") << c.program;
    EXPECT_EQ(run.error().path, c.program);
    EXPECT_EQ(run.error().err, c.err) << c.program;
    EXPECT_THAT(run.error().text, StartsWith("exec: \"" + c.program + "\": "));
  }
}

TEST(Win32RunProgram, PastItsLimitTheProgramAndWhatItStartedAreEnded) {
  Sandbox sandbox;
  const fs::path pidFile = sandbox.root() / "child-pid";
  const std::string program = u8string(outputProgram());
  const auto run = platform::runProgram(program, {"spawn-hang", u8string(pidFile)}, std::chrono::milliseconds(3000));
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().op, "wait");
  EXPECT_EQ(run.error().path, program);
  EXPECT_EQ(run.error().text, program + ": did not end within 3000 ms");

  // The child it started had written its number before the limit; it has been ended too.
  const std::string pid = testsupport::readText(pidFile);
  ASSERT_FALSE(pid.empty()) << "the program did not start its child within the limit";
  const HANDLE child = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
  if (child != nullptr) {
    EXPECT_EQ(::WaitForSingleObject(child, 10000), WAIT_OBJECT_0) << "the child " << pid << " still runs";
    ::CloseHandle(child);
  }
}

// --- directory change watch -------------------------------------------------------------------

class Win32ChangeWatch : public testsupport::SandboxTest {
 protected:
  void SetUp() override {
    Result<ChangeWatch> opened = ChangeWatch::open();
    ASSERT_TRUE(opened.ok()) << opened.error().text;
    watch_.emplace(std::move(opened).value());
  }
  // Before the sandbox goes: its directories are then free to be removed.
  void TearDown() override { watch_.reset(); }

  fs::path dir(const std::string& name) {
    const fs::path path = root() / u8path(name);
    fs::create_directories(path);
    return path;
  }
  int add(const fs::path& path) {
    const Result<int> added = watch_->add(u8string(path));
    EXPECT_TRUE(added.ok()) << added.error().text;
    return added.ok() ? *added : -1;
  }
  // Takes changes until `seen` holds for all taken so far; gives up after ten seconds (a
  // notice that never comes).
  bool takeUntil(const std::function<bool()>& seen) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      DirectoryChanges taken = watch_->take();
      taken_.insert(taken_.end(), taken.changes.begin(), taken.changes.end());
      overflow_ = overflow_ || taken.overflow;
      if (seen()) return true;
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  bool taken(int watch, const std::string& name) const {
    for (const DirectoryChange& change : taken_) {
      if (change.watch == watch && change.name == name) return true;
    }
    return false;
  }
  bool takeUntilSeen(int watch, const std::string& name) {
    return takeUntil([&] { return taken(watch, name); });
  }
  std::string takenText() const {
    std::string text;
    for (const DirectoryChange& change : taken_) text += std::to_string(change.watch) + ":" + change.name + " ";
    return text;
  }

  std::optional<ChangeWatch> watch_;
  std::vector<DirectoryChange> taken_;
  bool overflow_ = false;
};

TEST_F(Win32ChangeWatch, EntriesMadeRenamedAndRemovedAreSeenByName) {
  const fs::path watched = dir("watched");
  const int w = add(watched);
  EXPECT_TRUE(watch_->take().changes.empty());

  testsupport::writeText(watched / "SingletonLock", "x");
  ASSERT_TRUE(takeUntilSeen(w, "SingletonLock")) << takenText();
  fs::create_directory(watched / u8path("目录"));
  ASSERT_TRUE(takeUntilSeen(w, "目录")) << takenText();
  taken_.clear();
  fs::rename(watched / "SingletonLock", watched / "lock");
  ASSERT_TRUE(takeUntil([&] { return taken(w, "SingletonLock") && taken(w, "lock"); })) << takenText();
  taken_.clear();
  fs::rename(watched / "lock", watched / "SingletonLock");
  fs::remove(watched / "SingletonLock");
  ASSERT_TRUE(takeUntil([&] { return taken_.size() >= 3; })) << takenText();
  // The order they happened in: renamed from "lock", to "SingletonLock", which was removed.
  std::vector<std::string> names;
  for (const DirectoryChange& change : taken_) names.push_back(change.name);
  EXPECT_THAT(names, ::testing::ElementsAre("lock", "SingletonLock", "SingletonLock"));
  EXPECT_FALSE(overflow_);
}

// The program's tasks run on threads that end when idle; a read started on one must not end
// with it.
TEST_F(Win32ChangeWatch, AWatchOutlivesTheThreadThatAddedIt) {
  const fs::path watched = dir("watched");
  int w = -1;
  std::thread([&] { w = add(watched); }).join();
  testsupport::writeText(watched / "lock", "x");
  ASSERT_TRUE(takeUntilSeen(w, "lock")) << takenText();
  EXPECT_FALSE(taken(w, "")) << takenText();
}

TEST_F(Win32ChangeWatch, OnlyDirectoriesStillWatchedAreSeen) {
  const fs::path unwatched = dir("unwatched");
  const fs::path dropped = dir("dropped");
  const fs::path marker = dir("marker");
  const int droppedWatch = add(dropped);
  const int markerWatch = add(marker);
  ASSERT_NE(droppedWatch, markerWatch);
  watch_->remove(droppedWatch);

  testsupport::writeText(unwatched / "a", "x");
  testsupport::writeText(dropped / "b", "x");
  testsupport::writeText(marker / "c", "x");
  ASSERT_TRUE(takeUntilSeen(markerWatch, "c")) << takenText();
  ASSERT_TRUE(takeUntil([] { return true; }));
  EXPECT_THAT(taken_, Each(Field(&DirectoryChange::watch, markerWatch))) << takenText();
  EXPECT_THAT(taken_, Each(Field(&DirectoryChange::name, "c"))) << takenText();
}

TEST_F(Win32ChangeWatch, RemovingTheWatchedDirectoryEndsItsWatch) {
  if (testsupport::underWine()) {
    // Windows marks the directory for deletion and fails the pending read. Wine removes it
    // only when the last handle to it is closed, and leaves the read pending until then.
    GTEST_SKIP() << "Wine keeps a removed directory while it is watched and tells no change";
  }
  const fs::path gone = dir("gone");
  const fs::path marker = dir("marker");
  testsupport::writeText(gone / "SingletonLock", "x");
  const int goneWatch = add(gone);
  const int markerWatch = add(marker);

  fs::remove_all(gone);
  ASSERT_TRUE(takeUntilSeen(goneWatch, "")) << takenText();
  EXPECT_TRUE(taken(goneWatch, "SingletonLock")) << takenText();
  // One notice of its end, after every other.
  EXPECT_EQ(taken_.back().watch, goneWatch);
  EXPECT_EQ(taken_.back().name, "");

  // A directory made again under its name is not watched through the old watch.
  taken_.clear();
  testsupport::writeText(gone / "again", "x");
  testsupport::writeText(marker / "seen", "x");
  ASSERT_TRUE(takeUntilSeen(markerWatch, "seen")) << takenText();
  ASSERT_TRUE(takeUntil([] { return true; }));
  EXPECT_THAT(taken_, Not(Contains(Field(&DirectoryChange::watch, goneWatch)))) << takenText();
}

TEST_F(Win32ChangeWatch, OnlyADirectoryCanBeWatched) {
  testsupport::writeText(root() / "file", "x");
  struct Case {
    fs::path path;
    int err;
  };
  const Case cases[] = {
      {root() / "missing", ENOENT}, {root() / "missing" / "below", ENOENT}, {root() / "file", ENOTDIR}};
  for (const Case& c : cases) {
    const Result<int> added = watch_->add(u8string(c.path));
    ASSERT_FALSE(added.ok()) << c.path;
    EXPECT_EQ(added.error().err, c.err) << added.error().text;
    EXPECT_EQ(added.error().path, u8string(c.path));
  }
}

TEST_F(Win32ChangeWatch, MoreChangesThanTheBufferHoldsAreToldAsAnOverflow) {
  const fs::path watched = dir("watched");
  const int w = add(watched);
  // Far more records than a read's buffer holds, all before the next take.
  const std::string longName(100, 'n');
  for (int i = 0; i < 400; ++i) testsupport::writeText(watched / (longName + std::to_string(i)), "");
  ASSERT_TRUE(takeUntil([&] { return overflow_; })) << taken_.size() << " changes taken, no overflow";
  // The watch goes on.
  testsupport::writeText(watched / "after", "");
  ASSERT_TRUE(takeUntilSeen(w, "after")) << takenText();
}

TEST_F(Win32ChangeWatch, ManyIdleDirectoriesAreWatchedEachUnderItsOwnNumber) {
  // (A directory is made and removed slowly under Wine: a few hundred keep the case short.)
  std::vector<int> watches;
  for (int i = 0; i < 250; ++i) watches.push_back(add(dir("d" + std::to_string(i))));
  ASSERT_EQ(std::set<int>(watches.begin(), watches.end()).size(), watches.size());
  EXPECT_TRUE(watch_->take().changes.empty());
  EXPECT_FALSE(watch_->take().overflow);

  testsupport::writeText(root() / "d249" / "last", "");
  testsupport::writeText(root() / "d0" / "first", "");
  ASSERT_TRUE(takeUntil([&] { return taken(watches[249], "last") && taken(watches[0], "first"); })) << takenText();
  EXPECT_EQ(taken_.size(), 2u) << takenText();
}

}  // namespace
}  // namespace lumoset
