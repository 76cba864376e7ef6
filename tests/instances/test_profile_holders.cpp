// Which process is an instance's browser: a process of this user whose arguments name the
// profile. A lock held or named by any other process (one that took Firefox's record lock for
// itself, a browser of another profile or of a path that only begins with the profile's,
// another user's process, a program behind a pid that Chromium's lock names) leaves the
// instance not running but occupied: the status names that process, and stopping,
// restarting, deleting, renaming, exporting and copying are refused without signalling it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "browser/browser_state.h"
#include "platform/file_info.h"
#include "platform/host.h"
#include "platform/processes.h"
#include "service/answers.h"
#include "support/answers.h"
#include "support/operations.h"
#include "support/other_user.h"

namespace lumoset {
namespace {

using testsupport::IsAnswer;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProfileHolders : public testsupport::Operations {
 protected:
  ProfileHolders() {
    sandbox.setText("LUMOSET_FAKE_LOCK", "firefox");
    workspace("team",
              R"({"browserPath":")" LUMOSET_FAKE_LOCKING_BROWSER R"(","browserType":"firefox","workspace":"team"})");
    setCurrent("team");
  }

  ~ProfileHolders() override {
    for (const int pid : started_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  fs::path profile(const std::string& name) const { return data() / "team" / name; }

  // Starts the record lock holder on file with the given arguments, as a child of the test in a
  // session of its own, and waits until it holds the lock.
  int holdRecordLock(const fs::path& file, const std::vector<std::string>& arguments) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      std::vector<std::string> all{LUMOSET_RECORD_LOCK_HOLDER, file.string()};
      all.insert(all.end(), arguments.begin(), arguments.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv.front(), argv.data());
      ::_exit(127);
    }
    started_.push_back(pid);
    awaitHolder(file, pid);
    return pid;
  }

  static void awaitHolder(const fs::path& file, int pid) {
    for (int i = 0; i < 500 && platform::recordLockHolder(file.string()) != pid; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(platform::recordLockHolder(file.string()), pid) << "the holder did not take the lock";
  }

  void end(int pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::erase(started_, pid);
  }

  nlohmann::json statusOf(const std::string& name) {
    const nlohmann::json answer = nlohmann::json::parse(toJson(home.ListInstanceStatus()));
    for (const auto& entry : answer["data"]) {
      if (entry["name"] == name) return entry;
    }
    return nullptr;
  }

  // Every change that would signal the holder or move the profile from under it is refused
  // with the message naming it, and the holder lives on with the profile where it was.
  void expectUntouched(const std::string& name, int holder) {
    const std::string refusal = occupiedText(holder);
    const fs::path archive = sandbox.root() / (name + ".lumoset");
    const struct {
      const char* what;
      std::function<Dto()> call;
    } changes[] = {
        {"stop", [&] { return home.StopInstance(name); }},
        {"restart", [&] { return home.RestartInstance(name); }},
        {"delete", [&] { return home.DeleteInstance(name); }},
        {"purge", [&] { return home.PurgeInstance(name); }},
        {"rename", [&] { return home.RenameInstance(name, name + "-renamed"); }},
        {"export", [&] { return home.ExportInstance(name, archive.string()); }},
        {"duplicate", [&] { return home.DuplicateInstance(name, name + "-copy"); }},
    };
    for (const auto& change : changes) {
      EXPECT_THAT(change.call(), IsAnswer(1, refusal, "null")) << change.what;
    }
    // Acting on many at once, each is refused the same way.
    const std::string item = R"([{"name":")" + name + R"(","code":1,"msg":")" + refusal + R"("}])";
    EXPECT_THAT(home.StopInstances({name}), IsAnswer(200, "success", item));
    EXPECT_THAT(home.RestartInstances({name}), IsAnswer(200, "success", item));
    EXPECT_THAT(home.DeleteInstances({name}), IsAnswer(200, "success", item));
    // The workspace with it stays too.
    EXPECT_THAT(home.DeleteWorkspace("team"), IsAnswer(1, refusal, "null"));

    EXPECT_EQ(::kill(holder, 0), 0) << "the holder was signalled";
    EXPECT_TRUE(platform::processRunning(holder));
    EXPECT_TRUE(fs::is_directory(profile(name)));
    EXPECT_FALSE(fs::exists(profile(name + "-renamed")));
    EXPECT_FALSE(fs::exists(profile(name + "-copy")));
    EXPECT_FALSE(fs::exists(archive));
  }

 private:
  std::vector<int> started_;
};

TEST_F(ProfileHolders, OnlyAProcessOfThisUserNamingTheProfileIsItsBrowser) {
  // Each case holds the .parentlock of an instance of its own, "<n>", beside "<n>b" whose path
  // begins with the instance's.
  const struct Case {
    const char* what;
    std::function<std::vector<std::string>(const fs::path& profile)> arguments;  // of the holder
  } cases[] = {
      {"names no profile", [](const fs::path&) { return std::vector<std::string>{}; }},
      {"names another profile",
       [](const fs::path& p) {
         return std::vector<std::string>{"--profile", p.string() + "b"};
       }},
      {"names a path the profile's begins",
       [](const fs::path& p) { return std::vector<std::string>{"--profile=" + p.string() + "b"}; }},
      {"names it as Chromium, with a path the profile's begins",
       [](const fs::path& p) { return std::vector<std::string>{"--user-data-dir=" + p.string() + "b"}; }},
      {"names the profile's parent",
       [](const fs::path& p) {
         return std::vector<std::string>{"-profile", p.parent_path().string()};
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "h" + std::to_string(++n);
    ASSERT_EQ(home.AddInstance(name).Code, 200);
    ASSERT_EQ(home.AddInstance(name + "b").Code, 200);
    const fs::path dir = profile(name);
    const int holder = holdRecordLock(dir / ".parentlock", c.arguments(dir));
    const BrowserState state = probeProfile(dir.string());
    EXPECT_FALSE(state.running);
    EXPECT_EQ(state.pid, 0);
    EXPECT_EQ(state.heldBy, holder);
    EXPECT_EQ(statusOf(name), (nlohmann::json{{"name", name}, {"running", false}, {"pid", 0}, {"heldBy", holder}}));
    EXPECT_EQ(statusOf(name + "b"), (nlohmann::json{{"name", name + "b"}, {"running", false}, {"pid", 0}}));
    expectUntouched(name, holder);

    // Once it ends, nothing holds the profile, though no file of it changed.
    end(holder);
    EXPECT_EQ(statusOf(name), (nlohmann::json{{"name", name}, {"running", false}, {"pid", 0}}));
    EXPECT_FALSE(probeProfile(dir.string()).occupied());
  }

  // The holder whose arguments name the profile, by a path of its own, is the browser: it
  // runs, and is what a stop ends.
  ASSERT_EQ(home.AddInstance("a").Code, 200);
  const int named = holdRecordLock(profile("a") / ".parentlock", {"--profile", (data() / "team" / "." / "a").string()});
  EXPECT_EQ(statusOf("a"), (nlohmann::json{{"name", "a"}, {"running", true}, {"pid", named}}));
  EXPECT_FALSE(probeProfile(profile("a").string()).occupied());
  EXPECT_THAT(home.StopInstance("a"), IsAnswer(200, "success", "null"));
  EXPECT_FALSE(platform::processRunning(named));
}

TEST_F(ProfileHolders, AChromiumLockNamingAProcessThatIsNotTheBrowserOccupiesTheProfile) {
  ASSERT_EQ(home.AddInstance("a").Code, 200);
  ASSERT_EQ(home.AddInstance("b").Code, 200);
  // A live process of this host behind the pid the lock names: a browser of another profile,
  // and a program that names no profile at all.
  const struct Case {
    const char* what;
    std::vector<std::string> arguments;
  } cases[] = {
      {"a browser of another profile", {"--user-data-dir=" + profile("b").string()}},
      {"a program naming no profile", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int other = holdRecordLock(sandbox.root() / "scratch", c.arguments);
    fs::create_symlink(platform::hostName() + "-" + std::to_string(other), profile("a") / "SingletonLock");
    EXPECT_EQ(statusOf("a"), (nlohmann::json{{"name", "a"}, {"running", false}, {"pid", 0}, {"heldBy", other}}));
    expectUntouched("a", other);
    // Ended, it leaves a lock that proves nothing.
    end(other);
    EXPECT_EQ(statusOf("a"), (nlohmann::json{{"name", "a"}, {"running", false}, {"pid", 0}}));
    fs::remove(profile("a") / "SingletonLock");
  }
}

TEST_F(ProfileHolders, AnotherUsersProcessNamingTheProfileIsNotItsBrowser) {
  LUMOSET_OTHER_USER(other);
  ASSERT_EQ(home.AddInstance("a").Code, 200);
  const fs::path a = profile("a");
  const fs::path parentlock = a / ".parentlock";
  testsupport::writeText(parentlock, "");
  // The other user may reach the file and read it: a read lock is all it can take, and all it
  // needs to keep Firefox from the profile.
  testsupport::OtherUser::letThrough(a);
  ::chmod(a.c_str(), 0711);
  ::chmod(parentlock.c_str(), 0644);
  const testsupport::OtherUserProcess holder =
      other.start(LUMOSET_RECORD_LOCK_HOLDER, {parentlock.string(), "--profile", a.string()});
  awaitHolder(parentlock, holder.pid());
  ASSERT_FALSE(platform::processOfThisUser(holder.pid()));

  const BrowserState state = probeProfile(a.string());
  EXPECT_FALSE(state.running);
  EXPECT_EQ(state.heldBy, holder.pid());
  EXPECT_EQ(statusOf("a"), (nlohmann::json{{"name", "a"}, {"running", false}, {"pid", 0}, {"heldBy", holder.pid()}}));
  expectUntouched("a", holder.pid());
}

TEST_F(ProfileHolders, ABrowserStartedWhileAnotherProgramHoldsTheLockIsThisProgramsToStop) {
  ASSERT_EQ(home.AddInstance("a").Code, 200);
  const int holder = holdRecordLock(profile("a") / ".parentlock", {});
  // The fake Firefox cannot take the lock and ends; one that makes no lock runs on, known by
  // the pid this program started.
  sandbox.setText("LUMOSET_FAKE_LOCK", "none");
  const fs::path ready = sandbox.root() / "ready";
  sandbox.set("LUMOSET_FAKE_READY", ready);
  ASSERT_EQ(home.StartInstance("a").Code, 200);
  for (int i = 0; i < 500 && !fs::exists(ready); ++i) std::this_thread::sleep_for(10ms);
  const nlohmann::json running = statusOf("a");
  ASSERT_EQ(running["running"], true);
  const int browser = running["pid"].get<int>();
  EXPECT_NE(browser, holder);
  EXPECT_THAT(home.StopInstance("a"), IsAnswer(200, "success", "null"));
  EXPECT_FALSE(platform::processRunning(browser));
  EXPECT_EQ(::kill(holder, 0), 0);
  EXPECT_EQ(statusOf("a"), (nlohmann::json{{"name", "a"}, {"running", false}, {"pid", 0}, {"heldBy", holder}}));
}

}  // namespace
}  // namespace lumoset
