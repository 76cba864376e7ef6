// Two machines sharing a workspace's instances through Apache's mod_dav: two data directories,
// each run as the built program in a UTS namespace of its own (unshare --uts, as root) whose
// host name is machine-a or machine-b, so that the leases' owners and the fake browsers' locks
// name them apart; and two data directories of this one host and user, each run as it is (the
// second's requests through a proxy that counts them), told apart by their ids alone. The
// password comes from LUMOSET_REMOTE_PASSWORD (no secret store runs). The lease's timeout and
// the upload's retries are shortened through the environment. This process is the subreaper of
// everything the commands leave (supervisors, browsers), and ends it all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/host.h"
#include "platform/processes.h"
#include "sharing/lease_owner.h"
#include "sharing/webdav/dav_client.h"
#include "support/dav_proxy.h"
#include "support/dav_server.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testsupport::DavServer;
using testsupport::readText;
using testsupport::writeText;

struct Ran {
  int status = 0;
  std::string out;  // standard output and error together
};

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class SharedMachines : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ownHostNames && ::geteuid() != 0) GTEST_SKIP() << "a UTS namespace per machine needs root";
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    server.makeFolder("team");
    sandbox.setText("LUMOSET_REMOTE_PASSWORD", DavServer::kPassword);
    sandbox.setText("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (sandbox.root() / "no-bus").string());
    sandbox.setText("LUMOSET_SYNC_LEASE_SECONDS", "2");
    sandbox.setText("LUMOSET_SYNC_RETRY_MS", "200");
    sandbox.setText("LUMOSET_FAKE_LOCK", "chromium");
    sandbox.setText("LUMOSET_LOG_LEVEL", "info");
    for (const char* machine : {"machine-a", "machine-b"}) {
      const fs::path dir = sandbox.root() / machine;
      writeText(dir / "data" / "team" / "workspace.json",
                R"({"browserPath":")" LUMOSET_FAKE_LOCKING_BROWSER R"(","browserType":"chrome","workspace":"team"})");
      writeText(dir / "data" / "team" / "remote.json", R"({"url":")" + server.url() + R"(team/","user":"alice"})");
    }
  }
  void TearDown() override {
    for (int round = 0; round < 3; ++round) {
      for (int pid : platform::processDescendants(::getpid())) ::kill(pid, SIGKILL);
      while (::waitpid(-1, nullptr, WNOHANG) > 0) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  fs::path dirOf(const std::string& machine) const { return sandbox.root() / machine; }
  fs::path profile(const std::string& machine, const std::string& name) const {
    return dirOf(machine) / "data" / "team" / name;
  }

  // The program run as the machine: in its directory, under its host name (or this host's).
  Ran run(const std::string& machine, const std::string& arguments) {
    const std::string asMachine =
        ownHostNames ? LUMOSET_UNSHARE " --uts /bin/sh -c '" LUMOSET_HOSTNAME " " + machine + " && exec \"$0\" \"$@\"' "
                     : std::string("exec ");
    const std::string command = "cd '" + dirOf(machine).string() + "' && " + asMachine +
                                LUMOSET_PROGRAM " --workspace team " + arguments + " 2>&1";
    Ran ran;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) ran.out.append(buffer, got);
    const int status = ::pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    logs += ran.out;
    return ran;
  }

  nlohmann::json syncState(const std::string& machine) {
    const std::string text = readText(dirOf(machine) / "data" / "team" / "sync.json");
    return nlohmann::json::parse(text.empty() ? "{}" : text, nullptr, false);
  }
  std::int64_t serverVersion(const std::string& name) {
    const auto record = nlohmann::json::parse(readText(server.files() / "team" / name / "record.json"), nullptr, false);
    return record.is_object() ? record.value("version", std::int64_t{0}) : 0;
  }
  // Whether the machine's supervisor of the instance has let its lease go.
  bool released(const std::string& machine, const std::string& name) {
    const auto state = syncState(machine);
    return state.is_object() && state.contains("instances") && state["instances"].contains(name) &&
           !state["instances"][name].contains("lockToken");
  }
  bool browserUp(const std::string& machine, const std::string& name) {
    return fs::is_symlink(profile(machine, name) / "SingletonLock");
  }
  std::vector<int> supervisors() {
    std::vector<int> found;
    for (int pid : platform::processDescendants(::getpid())) {
      const std::string arguments = readText("/proc/" + std::to_string(pid) + "/cmdline");
      if (arguments.find("sync-supervise") != std::string::npos) found.push_back(pid);
    }
    return found;
  }

  // Every file's bytes below the dir, and its names.
  static std::string everythingBelow(const fs::path& dir) {
    std::string out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      out += entry.path().string() + "\n";
      if (entry.is_regular_file()) out += readText(entry.path());
    }
    return out;
  }

  bool ownHostNames = true;  // each machine under a host name of its own, else both as this host
  testsupport::Sandbox sandbox;
  DavServer server;
  std::string logs;
};

TEST_F(SharedMachines, SecondMachineIsRefusedWhileTheFirstHoldsThenGetsItsProfile) {
  ASSERT_EQ(run("machine-a", "add a").status, 0) << logs;
  ASSERT_EQ(run("machine-a", "start a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return browserUp("machine-a", "a"); })) << logs;
  writeText(profile("machine-a", "a") / "Default" / "Bookmarks", "bookmarks of machine a\n");

  const std::string before = everythingBelow(dirOf("machine-b") / "data");
  const Ran refused = run("machine-b", "start a");
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.out, HasSubstr("实例正在 machine-a 上使用（alice，自 20"));
  EXPECT_EQ(everythingBelow(dirOf("machine-b") / "data"), before);
  const Ran status = run("machine-b", "sync status --json");
  EXPECT_THAT(status.out, HasSubstr(R"("holders":[{"name":"a","host":"machine-a","user":"alice")")) << status.out;

  // The supervisor holds no password in its arguments.
  const std::vector<int> watching = supervisors();
  ASSERT_EQ(watching.size(), 1u);
  EXPECT_THAT(readText("/proc/" + std::to_string(watching.front()) + "/cmdline"), Not(HasSubstr(DavServer::kPassword)));

  ASSERT_EQ(run("machine-a", "stop a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return released("machine-a", "a"); })) << logs;
  EXPECT_EQ(serverVersion("a"), 1);

  // The profile as it came down, unchanged while its browser ran, is not sent back: the server
  // keeps its version and its archive.
  const fs::path archive = server.files() / "team" / "a" / "profile.tar.zst";
  const std::string sent = readText(archive);
  ASSERT_EQ(run("machine-b", "start a").status, 0) << logs;
  EXPECT_EQ(readText(profile("machine-b", "a") / "Default" / "Bookmarks"), "bookmarks of machine a\n");
  ASSERT_EQ(run("machine-b", "stop a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return released("machine-b", "a"); })) << logs;
  EXPECT_EQ(serverVersion("a"), 1);
  EXPECT_EQ(readText(archive), sent);
  EXPECT_THAT(readText(dirOf("machine-b") / "data" / "team" / "sync.log"), HasSubstr("共享实例未改变，无需上传: a"));

  // Changed while it ran, it is sent.
  ASSERT_EQ(run("machine-b", "start a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return browserUp("machine-b", "a"); })) << logs;
  writeText(profile("machine-b", "a") / "Default" / "Bookmarks", "bookmarks of machine b\n");
  ASSERT_EQ(run("machine-b", "stop a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return released("machine-b", "a"); })) << logs;
  EXPECT_EQ(serverVersion("a"), 2);
  ASSERT_EQ(run("machine-a", "start a").status, 0) << logs;
  EXPECT_EQ(readText(profile("machine-a", "a") / "Default" / "Bookmarks"), "bookmarks of machine b\n");
  ASSERT_EQ(run("machine-a", "stop a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return released("machine-a", "a"); })) << logs;
  EXPECT_EQ(serverVersion("a"), 2);

  for (const char* machine : {"machine-a", "machine-b"}) {
    EXPECT_THAT(everythingBelow(dirOf(machine)), Not(HasSubstr(DavServer::kPassword))) << machine;
  }
  EXPECT_THAT(logs, Not(HasSubstr(DavServer::kPassword)));
}

// The password that came through the environment (no secret store runs here) goes to the
// supervisor, which needs it, and to no browser; no other LUMOSET_REMOTE_ variable goes to either.
TEST_F(SharedMachines, ThePasswordOfTheEnvironmentGoesToTheSupervisorAloneNeverToTheBrowser) {
  sandbox.setText("LUMOSET_REMOTE_SECRET", "another");
  ASSERT_EQ(run("machine-a", "add a").status, 0) << logs;
  ASSERT_EQ(run("machine-a", "start a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return browserUp("machine-a", "a"); })) << logs;
  const auto environmentOf = [](int pid) {
    std::vector<std::string> entries;
    const std::string text = readText("/proc/" + std::to_string(pid) + "/environ");
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\0', at);
      if (end == std::string::npos) end = text.size();
      entries.push_back(text.substr(at, end - at));
    }
    return entries;
  };
  std::vector<int> browsers;
  for (int pid : platform::processDescendants(::getpid())) {
    const std::string arguments = readText("/proc/" + std::to_string(pid) + "/cmdline");
    if (arguments.find("--user-data-dir=") != std::string::npos) browsers.push_back(pid);
  }
  ASSERT_EQ(browsers.size(), 1u);
  const std::vector<std::string> browser = environmentOf(browsers.front());
  EXPECT_THAT(browser, ::testing::Contains("LUMOSET_FAKE_LOCK=chromium"));
  EXPECT_THAT(browser, ::testing::Each(Not(StartsWith("LUMOSET_REMOTE_"))));

  const std::vector<int> watching = supervisors();
  ASSERT_EQ(watching.size(), 1u);
  const std::vector<std::string> supervisor = environmentOf(watching.front());
  EXPECT_THAT(supervisor, ::testing::Contains(std::string("LUMOSET_REMOTE_PASSWORD=") + DavServer::kPassword));
  EXPECT_THAT(supervisor, ::testing::Each(Not(StartsWith("LUMOSET_REMOTE_SECRET"))));

  ASSERT_EQ(run("machine-a", "stop a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return released("machine-a", "a"); })) << logs;
}

// The holder another machine wrote into its lock is the server's text: on the terminal it shows
// with its control characters escaped, in the message and in the table alike.
TEST_F(SharedMachines, AHoldersHostWithEscapeSequencesIsShownEscaped) {
  ASSERT_EQ(run("machine-a", "add a").status, 0) << logs;
  server.makeFolder("team/a");
  const auto folder = remote::parseDavUrl(server.url() + "team/a/");
  ASSERT_TRUE(folder);
  const remote::LeaseOwner owner{
      "evil\x1b]0;pwned\x07\x1b[2J\xc2\x9b"
      "31m\xe2\x80\xae",
      "mallory", "2027-01-05T00:00:00Z"};
  const auto lock = remote::takeLock(remote::DavAccount{DavServer::kUser, DavServer::kPassword}, *folder,
                                     remote::encodeLeaseOwner(owner), 60);
  ASSERT_TRUE(lock) << lock.error().error.text;

  const Ran refused = run("machine-a", "start a");
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.out, HasSubstr("实例正在 evil\\x1b]0;pwned\\x07\\x1b[2J\\u009b31m\\u202e 上使用（mallory，自 "
                                     "2027-01-05T00:00:00Z）"));
  const Ran status = run("machine-a", "sync status");
  EXPECT_THAT(status.out, HasSubstr("evil\\x1b]0;pwned\\x07\\x1b[2J\\u009b31m\\u202e")) << status.out;
  for (const Ran& ran : {refused, status}) {
    EXPECT_EQ(ran.out.find('\x1b'), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find("\xc2\x9b"), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find("\xe2\x80\xae"), std::string::npos) << ran.out;
  }
}

TEST_F(SharedMachines, LeaseOfAMachineKilledRunsOutAndTheOtherGetsTheLastUpload) {
  ASSERT_EQ(run("machine-a", "add a").status, 0) << logs;
  ASSERT_EQ(run("machine-a", "start a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return browserUp("machine-a", "a"); })) << logs;
  writeText(profile("machine-a", "a") / "sent.txt", "uploaded\n");
  ASSERT_EQ(run("machine-a", "stop a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return released("machine-a", "a"); })) << logs;

  ASSERT_EQ(run("machine-a", "start a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return browserUp("machine-a", "a") && supervisors().size() == 1; })) << logs;
  writeText(profile("machine-a", "a") / "lost.txt", "never uploaded\n");
  // The machine goes: its supervisor and browser end at once (the server lives on).
  for (int pid : platform::processDescendants(::getpid())) {
    const std::string arguments = readText("/proc/" + std::to_string(pid) + "/cmdline");
    if (arguments.find("sync-supervise") != std::string::npos ||
        arguments.find(LUMOSET_FAKE_LOCKING_BROWSER) != std::string::npos) {
      ::kill(pid, SIGKILL);
    }
  }
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }

  EXPECT_THAT(run("machine-b", "start a").out, HasSubstr("实例正在 machine-a 上使用"));
  ASSERT_TRUE(waitFor([&] { return run("machine-b", "start a").status == 0; })) << logs;
  EXPECT_EQ(readText(profile("machine-b", "a") / "sent.txt"), "uploaded\n");
  EXPECT_FALSE(fs::exists(profile("machine-b", "a") / "lost.txt"));
}

TEST_F(SharedMachines, UploadWhileTheServerIsGoneIsUnsyncedUntilTheServerIsBack) {
  ASSERT_EQ(run("machine-a", "add a").status, 0) << logs;
  ASSERT_EQ(run("machine-a", "start a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return browserUp("machine-a", "a"); })) << logs;
  writeText(profile("machine-a", "a") / "kept.txt", "kept\n");
  server.pause();
  ASSERT_EQ(run("machine-a", "stop a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return syncState("machine-a")["instances"]["a"].value("unsynced", false); })) << logs;
  EXPECT_EQ(readText(profile("machine-a", "a") / "kept.txt"), "kept\n");
  server.resume();
  ASSERT_TRUE(waitFor([&] { return released("machine-a", "a"); })) << readText(profile("machine-a", "..") / "sync.log");
  EXPECT_FALSE(syncState("machine-a")["instances"]["a"].value("unsynced", true));
  EXPECT_EQ(serverVersion("a"), 1);
  ASSERT_EQ(run("machine-b", "start a").status, 0) << logs;
  EXPECT_EQ(readText(profile("machine-b", "a") / "kept.txt"), "kept\n");
}

TEST_F(SharedMachines, UploadOverAnArchiveSomeoneElseWroteKeepsTheLocalCopyAsAConflict) {
  ASSERT_EQ(run("machine-a", "add a").status, 0) << logs;
  ASSERT_EQ(run("machine-a", "start a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return browserUp("machine-a", "a"); })) << logs;
  ASSERT_EQ(run("machine-a", "stop a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return released("machine-a", "a"); })) << logs;

  ASSERT_EQ(run("machine-a", "start a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return browserUp("machine-a", "a"); })) << logs;
  writeText(profile("machine-a", "a") / "mine.txt", "machine a's change\n");
  // Another writer replaces the archive behind the lease's back.
  const fs::path archive = server.files() / "team" / "a" / "profile.tar.zst";
  writeText(archive, "someone else's archive");
  ASSERT_EQ(run("machine-a", "stop a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return released("machine-a", "a"); })) << logs;

  EXPECT_EQ(readText(archive), "someone else's archive");
  EXPECT_EQ(serverVersion("a"), 1);
  const std::string conflict = syncState("machine-a")["instances"]["a"].value("conflict", "");
  EXPECT_THAT(conflict, StartsWith("a (冲突 "));
  EXPECT_EQ(readText(profile("machine-a", conflict) / "mine.txt"), "machine a's change\n");
  EXPECT_THAT(readText(dirOf("machine-a") / "data" / "team" / "sync.log"), HasSubstr("共享实例冲突: a"));
}

// A restart stops the browser; its supervisor then sends the profile and lets the lease go,
// which the start waits for: the lease taken again here, nothing brought down.
TEST_F(SharedMachines, RestartWaitsForItsOwnSupervisorsUploadAndTakesTheLeaseAgain) {
  ASSERT_EQ(run("machine-a", "add a").status, 0) << logs;
  ASSERT_EQ(run("machine-a", "start a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return browserUp("machine-a", "a") && supervisors().size() == 1; })) << logs;
  writeText(profile("machine-a", "a") / "Default" / "Bookmarks", "before the restart\n");
  const std::vector<int> first = supervisors();

  const Ran restarted = run("machine-a", "restart a");
  ASSERT_EQ(restarted.status, 0) << logs;
  EXPECT_EQ(serverVersion("a"), 1);
  EXPECT_EQ(syncState("machine-a")["instances"]["a"].value("version", 0), 1);
  EXPECT_TRUE(syncState("machine-a")["instances"]["a"].contains("lockToken"));
  EXPECT_EQ(readText(profile("machine-a", "a") / "Default" / "Bookmarks"), "before the restart\n");
  EXPECT_THAT(restarted.out, Not(HasSubstr("取回共享实例")));
  ASSERT_TRUE(waitFor([&] { return supervisors().size() == 1 && supervisors() != first; })) << logs;
  EXPECT_TRUE(browserUp("machine-a", "a"));
  EXPECT_THAT(run("machine-b", "start a").out, HasSubstr("实例正在 machine-a 上使用"));
}

// Two data directories of one host and user (two working directories, or machines cloned with
// one host name): the second goes through a proxy that counts its requests.
class OneHostTwoDataDirectories : public SharedMachines {
 protected:
  OneHostTwoDataDirectories() { ownHostNames = false; }
  void SetUp() override {
    SharedMachines::SetUp();
    writeText(dirOf("machine-b") / "data" / "team" / "remote.json",
              R"({"url":")" + proxy.url("/dav/team/") + R"(","user":"alice"})");
  }
  int locksOfTheSecond() const {
    int locks = 0;
    for (const testsupport::ProxiedRequest& request : proxy.seen()) locks += request.method == "LOCK" ? 1 : 0;
    return locks;
  }

  testsupport::DavProxy proxy{server.port()};
};

// The first's lease names its data directory's id, not merely the host and user both share: the
// second is refused at its one attempt (never waiting as for a supervisor of its own), lists the
// first as the holder, and the first's lease stays the first's through its upload.
TEST_F(OneHostTwoDataDirectories, TheSecondIsRefusedAtOnceNamingTheFirstWhoseLeaseStaysItsOwn) {
  const std::string host = platform::hostName();
  ASSERT_EQ(run("machine-a", "add a").status, 0) << logs;
  ASSERT_EQ(run("machine-a", "start a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return browserUp("machine-a", "a") && supervisors().size() == 1; })) << logs;
  writeText(profile("machine-a", "a") / "Default" / "Bookmarks", "bookmarks of the first\n");
  const std::string token = syncState("machine-a")["instances"]["a"].value("lockToken", "");
  ASSERT_FALSE(token.empty()) << logs;

  const std::string before = everythingBelow(dirOf("machine-b") / "data");
  const Ran refused = run("machine-b", "start a");
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.out, HasSubstr("实例正在 " + host + " 上使用（alice，自 20")) << refused.out;
  EXPECT_EQ(locksOfTheSecond(), 1) << logs;
  EXPECT_EQ(everythingBelow(dirOf("machine-b") / "data"), before);
  const Ran status = run("machine-b", "sync status --json");
  EXPECT_THAT(status.out, HasSubstr(R"("holders":[{"name":"a","host":")" + host + R"(","user":"alice")")) << status.out;
  // The first still sees the lease as its own: no holder listed.
  EXPECT_THAT(run("machine-a", "sync status --json").out, Not(HasSubstr(R"("name":"a","host")")));

  EXPECT_EQ(syncState("machine-a")["instances"]["a"].value("lockToken", ""), token);
  ASSERT_EQ(run("machine-a", "stop a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return released("machine-a", "a"); })) << logs;
  EXPECT_EQ(serverVersion("a"), 1);

  ASSERT_EQ(run("machine-b", "start a").status, 0) << logs;
  EXPECT_EQ(readText(profile("machine-b", "a") / "Default" / "Bookmarks"), "bookmarks of the first\n");
  // The second changes the profile (one left as it came down is not sent again).
  writeText(profile("machine-b", "a") / "Default" / "Bookmarks", "bookmarks of the second\n");
  ASSERT_EQ(run("machine-b", "stop a").status, 0) << logs;
  ASSERT_TRUE(waitFor([&] { return released("machine-b", "a"); })) << logs;
  EXPECT_EQ(serverVersion("a"), 2);
  EXPECT_NE(readText(dirOf("machine-a") / "data" / "machine-id"), readText(dirOf("machine-b") / "data" / "machine-id"));
}

}  // namespace
}  // namespace lumoset
