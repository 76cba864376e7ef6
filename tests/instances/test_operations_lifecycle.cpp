// The instances' lifecycle through HomeEvent: the running status, stop and restart of a fake
// browser that holds its profile as real ones do, delete (to the trash, or for good) and rename.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "instances/instance_status.h"
#include "platform/launch.h"
#include "platform/network.h"
#include "platform/processes.h"
#include "support/answers.h"
#include "support/operations.h"
#include "support/run_program.h"

namespace lumoset {
namespace {

using testsupport::IsAnswer;
using testsupport::readText;
using testsupport::writeText;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixture gives a test a workspace "team" that runs the fake browser, and helpers to add
// instances, start them and read their state back. Answers are read as JSON text through toJson,
// so a test checks what a page would receive. AutomationOperations builds on it further down.
class LifecycleOperations : public testsupport::Operations {
 protected:
  // A test that wants another kind of browser changes both of these together: the lock the fake
  // browser makes, and the type written in the workspace's configuration.
  LifecycleOperations() {
    sandbox.setText("LUMOSET_FAKE_LOCK", "chromium");
    useBrowser("chrome");
  }

  // A test left early by an ASSERT, or one that ends without a stop, still has its browser running
  // here. SIGKILL cannot be caught, so the browser gets no chance to delay its end.
  ~LifecycleOperations() override {
    // No browser outlives its test: every one was started by this process.
    for (int pid : platform::processDescendants(::getpid())) ::kill(pid, SIGKILL);
  }

  // Writes the configuration of "team" anew and makes it the current workspace. Tests call it
  // again in mid-test to change the type; the instances already in the workspace stay. The type is
  // pasted into the JSON without escaping, so it must be a plain word.
  void useBrowser(const std::string& type) {
    workspace("team", R"({"browserPath":")" LUMOSET_FAKE_LOCKING_BROWSER R"(","browserType":")" + type +
                          R"(","workspace":"team"})");
    setCurrent("team");
  }

  // The ASSERT leaves this helper, not the test that called it: after a failed add the names that
  // follow are not added, but the test goes on.
  void addInstances(std::initializer_list<const char*> names) {
    for (const char* name : names) ASSERT_EQ(home.AddInstance(name).Code, 200) << name;
  }

  // An empty list is answered as null. It is turned into an empty array here, so callers can loop
  // over the result without a special case.
  nlohmann::json statuses() {
    const nlohmann::json answer = nlohmann::json::parse(toJson(home.ListInstanceStatus()));
    return answer["data"].is_null() ? nlohmann::json::array() : answer["data"];
  }

  // Looks the instance up by name in a fresh status list, so each call sees the state at that
  // moment and not an earlier one.
  nlohmann::json statusOf(const std::string& name) {
    for (const auto& entry : statuses()) {
      if (entry["name"] == name) return entry;
    }
    // JSON null for an unknown name. Comparing one of its fields with true then fails the
    // expectation, while reading its pid as an int throws and ends the test.
    return nullptr;
  }

  // Starts the instance and waits until its browser has made its lock.
  int start(const std::string& name) {
    // The counter makes the file's name new for each start: the first start of "a" waits for
    // "ready-a1", a later one for "ready-a2". With a fixed name, the file of an earlier run would
    // end the wait at once.
    const fs::path ready = sandbox.root() / ("ready-" + name + std::to_string(++starts_));
    // Must be set before the start, since the browser is told through it which file to make.
    sandbox.set("LUMOSET_FAKE_READY", ready);
    EXPECT_THAT(home.StartInstance(name), IsAnswer(200, "success", "null"));
    // Waits up to 500 times 10 ms, about five seconds, and goes on as soon as the file is there.
    for (int i = 0; i < 500 && !fs::exists(ready); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(fs::exists(ready)) << "the fake browser did not get ready";
    // The pid comes from the status list and not from the start, whose answer carries no data.
    return statusOf(name)["pid"].get<int>();
  }

  static std::string answer(const Dto& dto) { return toJson(dto); }
  // A refusal has code 1, the message for the user and null data, where a success has code 200.
  static ::testing::Matcher<const Dto&> refused(const std::string& msg) { return IsAnswer(1, msg, "null"); }

  // Counts the starts of one test, for the names of the ready files. Every test has a fixture of
  // its own, so it begins at 0 again.
  int starts_ = 0;
};

// Walks one instance through not running, running and stopped, while a second one that is not
// touched must keep its state.
TEST_F(LifecycleOperations, StatusListsEveryInstanceInListingOrderAndFollowsItsBrowser) {
  EXPECT_THAT(home.ListInstanceStatus(), IsAnswer(200, "success", "null"));
  // Added as b, a but expected as a, b: the listing order does not depend on the order of the
  // adds.
  addInstances({"b", "a"});
  EXPECT_THAT(home.ListInstanceStatus(), IsAnswer(200, "success",
                                                  R"([{"name":"a","running":false,"pid":0},)"
                                                  R"({"name":"b","running":false,"pid":0}])"));

  const int pid = start("b");
  EXPECT_GT(pid, 0);
  EXPECT_EQ(statusOf("b")["running"], true);
  EXPECT_EQ(statusOf("a")["running"], false);

  EXPECT_THAT(home.StopInstance("b"), IsAnswer(200, "success", "null"));
  // The whole entry is compared, so a pid left over from the ended browser would fail as well as a
  // wrong running flag.
  EXPECT_EQ(statusOf("b"), (nlohmann::json{{"name", "b"}, {"running", false}, {"pid", 0}}));
  // Its lock stays behind, as Chromium leaves it when it is ended: that is no running browser.
  EXPECT_TRUE(fs::is_symlink(data() / "team" / "b" / "SingletonLock"));
  // The lock is still there at this point, so this also shows that a stop does not take a leftover
  // lock for a browser to end.
  EXPECT_THAT(home.StopInstance("b"), refused("实例未运行"));
}

// A page passes the version it knows and gets the list back if the state has moved on since. The
// versions are taken from the answers and passed on, so the test does not depend on their actual
// numbers.
TEST_F(LifecycleOperations, StatusChangesAnswerTheListOnlyWhenItDiffersFromTheVersionGiven) {
  const auto changes = [&](std::uint64_t since) {
    return nlohmann::json::parse(answer(home.InstanceStatusChanges(since)));
  };
  // 0 stands for a page that knows no version yet. It is told "changed" even though there are no
  // instances and the list is null.
  nlohmann::json first = changes(0);
  EXPECT_EQ(first["code"], 200);
  EXPECT_EQ(first["data"]["changed"], true);
  EXPECT_TRUE(first["data"]["list"].is_null()) << "no instances";
  addInstances({"a"});
  // Adding an instance is a change like a browser's start: the version from before the add gets
  // the new list.
  const nlohmann::json listed = changes(first["data"]["version"].get<std::uint64_t>());
  EXPECT_EQ(listed["data"]["list"], nlohmann::json::parse(R"([{"name":"a","running":false,"pid":0}])"));
  const std::uint64_t version = listed["data"]["version"].get<std::uint64_t>();
  const std::uint64_t listVersion = listed["data"]["listVersion"].get<std::uint64_t>();
  // Asked again with the current version, the answer repeats both versions and leaves the list
  // null. The text is compared in full, so an extra or missing field fails too.
  EXPECT_THAT(home.InstanceStatusChanges(version),
              IsAnswer(200, "success",
                       R"({"version":)" + std::to_string(version) + R"(,"changed":false,"list":null,"listVersion":)" +
                           std::to_string(listVersion) + "}"));

  const int pid = start("a");
  const nlohmann::json running = changes(version);
  EXPECT_EQ(running["data"]["changed"], true);
  // The only instance is at index 0, and its pid must be the one that start() read from the status
  // list.
  EXPECT_EQ(running["data"]["list"][0]["pid"], pid);
  // Another page that knows an older version, or none, gets the whole list as well.
  EXPECT_EQ(changes(0)["data"]["list"], running["data"]["list"]);
}

TEST_F(LifecycleOperations, AfterAWorkspaceIsRenamedTheStatusVersionKeepsGrowing) {
  // The rename lets the watch go; a page that knows the version before it must still be told.
  addInstances({"a"});
  const auto changes = [&](std::uint64_t since) {
    return nlohmann::json::parse(answer(home.InstanceStatusChanges(since)));
  };
  // Three versions are compared in turn: before the start, while running, and after the rename. If
  // the numbering began again with the rename, a page holding the running version could be
  // answered "unchanged" and go on showing a browser that has ended.
  const std::uint64_t before = changes(0)["data"]["version"].get<std::uint64_t>();
  const int pid = start("a");
  const std::uint64_t running = changes(before)["data"]["version"].get<std::uint64_t>();
  ASSERT_GT(running, before);
  // The browser is stopped before the rename, so the state the page last saw is out of date by the
  // time it asks again.
  EXPECT_THAT(home.StopInstance("a"), IsAnswer(200, "success", "null"));
  ASSERT_THAT(home.RenameWorkspace("team", "团队"), IsAnswer(200, "success", "null"));
  const nlohmann::json after = changes(running);
  EXPECT_EQ(after["data"]["changed"], true);
  EXPECT_GT(after["data"]["version"].get<std::uint64_t>(), running);
  // The start names no workspace, so it also shows that the renamed workspace is still the current
  // one and that its instances are watched under the new name.
  const int again = start("a");
  const nlohmann::json restarted = changes(after["data"]["version"].get<std::uint64_t>());
  EXPECT_EQ(restarted["data"]["changed"], true);
  EXPECT_EQ(restarted["data"]["list"][0]["pid"], again);
  EXPECT_NE(again, pid);
}

TEST_F(LifecycleOperations, ThePageIsToldOfChangedStatesOnlyWhenTheyChange) {
  addInstances({"a", "b"});
  // The interval is not waited for. The job is run by hand through shell.runRepeatedJobs(), which
  // keeps the test quick and its turns countable.
  sendStatusChanges(home, std::chrono::milliseconds(1000));
  // Runs one turn and returns the events sent since the test began, not just those of this turn.
  // That is why the sizes below go 1, 1, 2: a quiet turn leaves the count as it was.
  const auto sent = [&] {
    shell.runRepeatedJobs();
    std::vector<nlohmann::json> out;
    for (const auto& [event, data] : shell.events()) {
      EXPECT_EQ(event, "InstanceStatus");
      out.push_back(nlohmann::json::parse(data));
    }
    return out;
  };
  std::vector<nlohmann::json> events = sent();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["changed"], true);
  EXPECT_EQ(events[0]["list"].size(), 2u);
  EXPECT_EQ(sent().size(), 1u) << "nothing changed, nothing sent";

  const int pid = start("b");
  events = sent();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_GT(events[1]["version"], events[0]["version"]);
  // b is at index 1, because a comes before it in the listing order.
  EXPECT_EQ(events[1]["list"][1], (nlohmann::json{{"name", "b"}, {"running", true}, {"pid", pid}}));
  // The version sent is the one the page's own reads answer.
  EXPECT_EQ(nlohmann::json::parse(
                answer(home.InstanceStatusChanges(events[1]["version"].get<std::uint64_t>())))["data"]["changed"],
            false);
}

// The page's start answers at once; a browser that then ends at once with a failure status is
// told to the page by the status watch, once, with the last of its standard error. One that
// ends with status 0 (handed over to a browser already running) is not told.
TEST_F(LifecycleOperations, ABrowserThatEndsAtOnceWithAFailureIsToldToThePageOnce) {
  // Both cases run in one test, the quiet one first, so that an event wrongly sent for b would
  // still be in the list when a is checked.
  addInstances({"a", "b"});
  sendStatusChanges(home, std::chrono::milliseconds(1000));
  // Picks out the one kind of event that matters here, since the same job also sends
  // InstanceStatus. The list is of the whole test so far, not of the last turn.
  const auto told = [&] {
    shell.runRepeatedJobs();
    std::vector<nlohmann::json> out;
    for (const auto& [event, data] : shell.events()) {
      if (event == "InstanceEndedAtOnce") out.push_back(nlohmann::json::parse(data));
    }
    return out;
  };
  // Waits, up to about five seconds, for the browser's process to end before a turn is run.
  // Without it the turn could come while the browser is still there, and an empty result would
  // prove nothing. The pid is looked up by the profile's path, as the start does not answer it.
  const auto endOf = [&](const std::string& name) {
    const int pid = home.launches->pidFor((data() / "team" / name).string());
    for (int i = 0; i < 500 && !platform::launchEnded(pid); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(platform::launchEnded(pid)) << name << " did not end";
  };
  sandbox.setText("LUMOSET_FAKE_FAIL_SAYS", "sandbox: no usable sandbox");
  // The fake browser fails for the profile named here, so the two instances can be made to end
  // differently one after the other.
  sandbox.set("LUMOSET_FAKE_FAIL_FOR", data() / "team" / "b");
  sandbox.setText("LUMOSET_FAKE_FAIL_STATUS", "0");
  EXPECT_THAT(home.StartInstance("b"), IsAnswer(200, "success", "null"));
  endOf("b");
  // b wrote the same text to its standard error as a will below. The status alone decides that
  // nothing is told.
  EXPECT_EQ(told(), std::vector<nlohmann::json>{});

  sandbox.set("LUMOSET_FAKE_FAIL_FOR", data() / "team" / "a");
  sandbox.setText("LUMOSET_FAKE_FAIL_STATUS", "1");
  EXPECT_THAT(home.StartInstance("a"), IsAnswer(200, "success", "null"));
  endOf("a");
  // The message has the exit status in its first line and the browser's standard error after the
  // line break.
  const nlohmann::json warning{{"name", "a"}, {"msg", "浏览器启动后立即退出（状态 1）\nsandbox: no usable sandbox"}};
  EXPECT_EQ(told(), std::vector<nlohmann::json>{warning});
  // told() runs another turn and returns the events so far, so a second warning would make the
  // list two long.
  EXPECT_EQ(told(), std::vector<nlohmann::json>{warning}) << "told once";
  EXPECT_EQ(statusOf("a")["running"], false);
}

// The window follows the data directory as the status does: instances made by the command
// line, renamed or removed by any other process are told of by a new list version within the
// status job's turn; a browser that starts changes the states but not the list, and a turn
// with nothing changed sends nothing.
TEST_F(LifecycleOperations, ThePageIsToldWhenOtherProcessesChangeTheSetOfInstances) {
  addInstances({"a"});
  sendStatusChanges(home, std::chrono::milliseconds(1000));
  // Index of the first event not yet looked at. The lambda below moves it forward, so each turn
  // returns just its own events and an empty result means that nothing was sent.
  std::size_t seen = 0;
  // The events sent by one turn of the status job.
  const auto turn = [&] {
    shell.runRepeatedJobs();
    std::vector<nlohmann::json> out;
    const auto& events = shell.events();
    for (; seen < events.size(); ++seen) {
      EXPECT_EQ(events[seen].first, "InstanceStatus");
      out.push_back(nlohmann::json::parse(events[seen].second));
    }
    return out;
  };
  const auto names = [](const nlohmann::json& event) {
    std::vector<std::string> out;
    for (const auto& entry : event["list"]) out.push_back(entry["name"]);
    return out;
  };
  // Runs a program to its end as a separate process, so the change comes from outside this one and
  // is complete before the next turn.
  const auto run = [](const std::string& program, const std::vector<std::string>& args) {
    const testsupport::ProgramRun ran = testsupport::runProgram(program, args);
    EXPECT_EQ(ran.status, 0) << program << ": " << ran.err;
  };
  using Names = std::vector<std::string>;

  std::vector<nlohmann::json> sent = turn();
  ASSERT_EQ(sent.size(), 1u);
  // The first turn sends the starting list. Its list version is the base that each change below
  // must exceed.
  std::uint64_t listVersion = sent[0]["listVersion"].get<std::uint64_t>();
  EXPECT_TRUE(turn().empty()) << "nothing changed, nothing sent";

  // One step: a name for failure messages, the action, and the instances expected in the next
  // event.
  struct Change {
    const char* what;
    std::function<void()> make;
    Names listed;
  };
  const fs::path team = data() / "team";
  // The steps build on each other and cannot be reordered: x and y are added to a, x becomes z,
  // then y is removed, which leaves a and z.
  const std::vector<Change> changes = {
      {"added by the command line",
       [&] {
#ifdef LUMOSET_PROGRAM
         run(LUMOSET_PROGRAM, {"add", "--workspace", "team", "x"});
         run(LUMOSET_PROGRAM, {"add", "--workspace", "team", "y"});
#else
         // (A build without the program: made as its add makes them, by another process.)
         run("/bin/mkdir", {(team / "x").string(), (team / "y").string()});
#endif
       },
       {"a", "x", "y"}},
      {"renamed by another process",
       [&] {
         run("/bin/mv", {(team / "x").string(), (team / "z").string()});
       },
       {"a", "y", "z"}},
      {"removed by another process",
       [&] {
         run("/bin/rm", {"-r", (team / "y").string()});
       },
       {"a", "z"}},
  };
  for (const Change& change : changes) {
    change.make();
    sent = turn();
    // One event per step, even for the first step, which makes two instances: both are there
    // before the turn runs.
    ASSERT_EQ(sent.size(), 1u) << change.what;
    EXPECT_EQ(names(sent[0]), change.listed) << change.what;
    // The version must grow with a rename too, where the number of instances stays the same.
    EXPECT_GT(sent[0]["listVersion"].get<std::uint64_t>(), listVersion) << change.what;
    listVersion = sent[0]["listVersion"].get<std::uint64_t>();
    EXPECT_TRUE(turn().empty()) << change.what << ", then nothing";
  }

  start("a");
  // The start is sent as a changed state, yet with the list version of the last step: a page can
  // tell from it that the set of instances is the same.
  sent = turn();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["list"][0]["running"], true);
  EXPECT_EQ(sent[0]["listVersion"].get<std::uint64_t>(), listVersion) << "a start changes no instance";
}

TEST_F(LifecycleOperations, ABrowserCountsFromItsStartBeforeItHasALockAndFirefoxByItsOwnLocks) {
  addInstances({"slow", "fox"});
  // With no lock in the profile, the browser can only be known from its having been started here.
  sandbox.setText("LUMOSET_FAKE_LOCK", "none");
  const int slow = start("slow");
  EXPECT_GT(slow, 0);
  EXPECT_EQ(statusOf("slow")["running"], true);

  // Both lines are needed: the first makes the fake browser lock its profile as Firefox does, the
  // second makes the workspace look for it that way. The browser of "slow" is still running
  // meanwhile.
  sandbox.setText("LUMOSET_FAKE_LOCK", "firefox");
  useBrowser("firefox");
  const int fox = start("fox");
  // Firefox's link is named "lock", where the Chromium case above has "SingletonLock".
  EXPECT_TRUE(fs::is_symlink(data() / "team" / "fox" / "lock"));
  EXPECT_EQ(statusOf("fox")["pid"], fox);
  EXPECT_THAT(home.StopInstance("fox"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(statusOf("fox")["running"], false);
}

// A stop asks the browser as its workspace's type says: Chromium with SIGINT, on which it writes
// its cookies before it ends (on SIGTERM it ends without), Firefox with SIGTERM.
TEST_F(LifecycleOperations, StopAsksTheBrowserTheWayItsTypeQuitsWithItsDataWritten) {
  // The same instance is used for both types, which works because it is stopped before the type is
  // changed.
  addInstances({"a"});
  struct Case {
    const char* browserType;
    const char* lock;
    const char* signal;
  } cases[] = {{"chrome", "chromium", "SIGINT"}, {"firefox", "firefox", "SIGTERM"}};
  for (const Case& c : cases) {
    useBrowser(c.browserType);
    sandbox.setText("LUMOSET_FAKE_LOCK", c.lock);
    // The fake browser writes the name of the signal that ended it to this file. A file for each
    // type keeps the first case's result from being read in the second.
    const fs::path endedBy = sandbox.root() / (std::string("ended-by-") + c.browserType);
    sandbox.set("LUMOSET_FAKE_ENDED_BY", endedBy);
    start("a");
    EXPECT_THAT(home.StopInstance("a"), IsAnswer(200, "success", "null")) << c.browserType;
    // Read straight after the stop has answered, so the stop must not answer before the browser
    // has dealt with the signal.
    EXPECT_EQ(readText(endedBy), c.signal) << c.browserType;
  }
}

TEST_F(LifecycleOperations, RestartStopsARunningBrowserAndStartsItAgain) {
  addInstances({"a"});
  const int first = start("a");
  EXPECT_THAT(home.RestartInstance("a"), IsAnswer(200, "success", "null"));
  int second = 0;
  // The restart answers without waiting for the new browser to be ready, so the status is polled.
  // A pid of 0 means none is running yet and the first pid means the old one is still listed; with
  // first = 100, the loop goes on at 0 and 100 and ends at 101.
  for (int i = 0; i < 500 && (second == 0 || second == first); ++i) {
    std::this_thread::sleep_for(10ms);
    second = statusOf("a")["pid"].get<int>();
  }
  EXPECT_NE(second, 0);
  EXPECT_NE(second, first);
  EXPECT_FALSE(platform::processRunning(first)) << "the first browser was stopped";

  // Not running: it is only started.
  EXPECT_THAT(home.StopInstance("a"), IsAnswer(200, "success", "null"));
  // A stop of an instance that is not running is refused, but a restart of one succeeds.
  EXPECT_THAT(home.RestartInstance("a"), IsAnswer(200, "success", "null"));
}

TEST_F(LifecycleOperations, TheChecksOfEveryOperationComeFirst) {
  addInstances({"a"});
  // Each operation goes through the same three names. The new name given to the rename is a valid
  // one, so its refusal can come only from the old name.
  for (const auto& [operation, call] : std::vector<std::pair<std::string, std::function<Dto(const std::string&)>>>{
           {"StopInstance", [&](const std::string& n) { return home.StopInstance(n); }},
           {"RestartInstance", [&](const std::string& n) { return home.RestartInstance(n); }},
           {"DeleteInstance", [&](const std::string& n) { return home.DeleteInstance(n); }},
           {"PurgeInstance", [&](const std::string& n) { return home.PurgeInstance(n); }},
           {"RenameInstance", [&](const std::string& n) { return home.RenameInstance(n, "z"); }},
           {"GetInstanceDebugAddress", [&](const std::string& n) { return home.GetInstanceDebugAddress(n); }},
       }) {
    EXPECT_THAT(call(""), refused("名称不合法")) << operation;
    // A path that would lead out of the workspace's directory is refused as a name, before it is
    // looked up on disk.
    EXPECT_THAT(call("../team"), refused("名称不合法")) << operation;
    // A well-formed name with nothing behind it gets the other message, which shows that the form
    // is checked first and the existence second.
    EXPECT_THAT(call("ghost"), refused("实例不存在")) << operation;
  }
  EXPECT_TRUE(fs::is_directory(data() / "team" / "a"));

  // With no workspace chosen there is no instance, and a workspace's name never names one:
  // the workspace itself would be stopped, moved, deleted or renamed.
  setCurrent("");
  // Joined with an empty workspace name, "team" would lead to data()/team, a directory that does
  // exist. A mere check for a directory would let these calls through.
  for (const auto& [operation, call] : std::vector<std::pair<std::string, std::function<Dto()>>>{
           {"StopInstance", [&] { return home.StopInstance("team"); }},
           {"RestartInstance", [&] { return home.RestartInstance("team"); }},
           {"DeleteInstance", [&] { return home.DeleteInstance("team"); }},
           {"PurgeInstance", [&] { return home.PurgeInstance("team"); }},
           {"RenameInstance", [&] { return home.RenameInstance("team", "z"); }},
           {"GetInstanceDebugAddress", [&] { return home.GetInstanceDebugAddress("team"); }},
       }) {
    EXPECT_THAT(call(), refused("实例不存在")) << operation;
  }
  EXPECT_TRUE(fs::is_directory(data() / "team" / "a"));
  // A rename let through would have moved the workspace to this path.
  EXPECT_FALSE(fs::exists(data() / "z"));
}

TEST_F(LifecycleOperations, DeletingMovesTheProfileToTheTrashOnlyWhenItsBrowserIsStopped) {
  addInstances({"a", "b"});
  // A file with known content, to show later that the profile itself was moved and not an empty
  // directory.
  writeText(data() / "team" / "a" / "Preferences", "{}");
  start("a");
  // Both ways of deleting are refused while the browser runs, and the profile must still be whole
  // after the two attempts.
  EXPECT_THAT(home.DeleteInstance("a"), refused("实例正在运行，请先停止"));
  EXPECT_THAT(home.PurgeInstance("a"), refused("实例正在运行，请先停止"));
  EXPECT_TRUE(fs::exists(data() / "team" / "a" / "Preferences"));

  ASSERT_EQ(home.StopInstance("a").Code, 200);
  EXPECT_THAT(home.DeleteInstance("a"), IsAnswer(200, "success", "null"));
  EXPECT_FALSE(fs::exists(data() / "team" / "a"));
  // Where the user can restore it from.
  EXPECT_EQ(readText(sandbox.root() / "data-home" / "Trash" / "files" / "a" / "Preferences"), "{}");
  EXPECT_THAT(home.ListInstance(), IsAnswer(200, "success", R"(["b"])"));
}

TEST_F(LifecycleOperations, PurgingRemovesForGoodAndNeverFollowsALinkOut) {
  addInstances({"a"});
  writeText(sandbox.root() / "precious", "keep");
  fs::create_directories(data() / "team" / "a" / "Default");
  // The link leads to the sandbox's root, which holds the file "precious" and the data directory
  // itself. A removal that went through it would take both along.
  fs::create_symlink(sandbox.root(), data() / "team" / "a" / "Default" / "link-out");
  EXPECT_THAT(home.PurgeInstance("a"), IsAnswer(200, "success", "null"));
  // symlink_status looks at the path itself without following it, so a dangling link left in the
  // instance's place would count as still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(data() / "team" / "a")));
  EXPECT_EQ(readText(sandbox.root() / "precious"), "keep");
  EXPECT_TRUE(fs::exists(data() / "team" / "workspace.json"));
}

TEST_F(LifecycleOperations, RemovingLogsWhatGoesWhereAndThatItWent) {
  addInstances({"a", "b"});
  for (const char* name : {"w1", "w2"}) workspace(name, "{}");
  // Each case pairs a removal with the log lines it must add, in order: one that announces it and
  // one that says it is done.
  const struct {
    std::function<Dto()> call;
    std::vector<std::string> lines;
  } cases[] = {
      {[&] { return home.DeleteInstance("a"); }, {"删除实例: a", "实例已移到回收站: a"}},
      {[&] { return home.PurgeInstance("b"); }, {"永久删除实例: b", "永久删除实例成功: b"}},
      {[&] { return home.DeleteWorkspace("w1"); }, {"删除工作空间: w1", "工作空间已移到回收站: w1"}},
      {[&] { return home.PurgeWorkspace("w2"); }, {"永久删除工作空间: w2", "永久删除工作空间成功: w2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front());
    // The log goes on growing through the test, so the lines already there are counted and just
    // those added by this call are compared. Exact equality also catches an extra line.
    const std::size_t before = infoLines().size();
    EXPECT_THAT(c.call(), IsAnswer(200, "success", "null"));
    const std::vector<std::string> lines = infoLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()), c.lines);
  }
  EXPECT_TRUE(errorLines().empty());
  // The two workspaces are gone while "team" is left, now without instances, which is answered as
  // null and not as an empty list.
  EXPECT_THAT(home.ListWorkspace(), IsAnswer(200, "success", R"(["team"])"));
  EXPECT_THAT(home.ListInstance(), IsAnswer(200, "success", "null"));
}

TEST_F(LifecycleOperations, RenamingMovesTheProfileAndNeverReplacesAnother) {
  addInstances({"a", "b"});
  writeText(data() / "team" / "a" / "Preferences", "a's");
  EXPECT_THAT(home.RenameInstance("a", "b"), refused("实例已存在"));
  EXPECT_THAT(home.RenameInstance("a", ""), refused("名称不合法"));
  EXPECT_THAT(home.RenameInstance("a", "x/y"), refused("名称不合法"));
  // A plain file is no instance, but it takes the name all the same: the rename must not replace
  // it.
  writeText(data() / "team" / "taken-by-a-file", "");
  EXPECT_THAT(home.RenameInstance("a", "taken-by-a-file"), refused("实例已存在"));

  start("a");
  // "c" is free and valid, so the running browser is the sole reason for this refusal.
  EXPECT_THAT(home.RenameInstance("a", "c"), refused("实例正在运行，请先停止"));
  ASSERT_EQ(home.StopInstance("a").Code, 200);

  // Spaces inside a name and characters beyond ASCII are allowed in a new name.
  EXPECT_THAT(home.RenameInstance("a", "工作 c"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(readText(data() / "team" / "工作 c" / "Preferences"), "a's");
  EXPECT_THAT(home.ListInstance(), IsAnswer(200, "success", R"(["b","工作 c"])"));
}

// A name made before the rule of new names (on disk, by hand or by an older build) is found by
// every operation on an instance, so that it can be started, stopped and renamed to a name that
// keeps it, or deleted.
TEST_F(LifecycleOperations, AnExistingNameThatBreaksTheNameRuleIsStillStartedStoppedRenamedAndDeleted) {
  // One name for each way of breaking the rule: a space at the end, a space at the start, a
  // control character, a dot at the end and a colon.
  const std::string names[] = {"办公日常办公 ", " lead", "tab\there", "dot.", "x:y"};
  int n = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(testing::PrintToString(name));
    // The directory is made directly, as an add would apply the rule for new names. A directory in
    // the workspace is enough to be an instance.
    fs::create_directories(data() / "team" / name);
    start(name);
    EXPECT_EQ(statusOf(name)["running"], true);
    EXPECT_THAT(home.StopInstance(name), IsAnswer(200, "success", "null"));
    EXPECT_EQ(statusOf(name)["running"], false);
    // A valid new name, numbered so that the targets of the rounds differ. The old name is
    // accepted as the source of a rename although it could not be its target.
    const std::string renamed = "renamed " + std::to_string(++n);
    EXPECT_THAT(home.RenameInstance(name, renamed), IsAnswer(200, "success", "null"));
    EXPECT_TRUE(fs::is_directory(data() / "team" / renamed));
    // Back, by hand, and then deleted.
    fs::rename(data() / "team" / renamed, data() / "team" / name);
    // The delete must be tried under the old name, which is why the directory was moved back
    // first.
    EXPECT_THAT(home.DeleteInstance(name), IsAnswer(200, "success", "null"));
    EXPECT_FALSE(fs::exists(data() / "team" / name));
  }
}

// A type changed to the other family while the browser runs: the restart refuses before the
// running browser is stopped, and it goes on running.
TEST_F(LifecycleOperations, ARestartWithAProgramOfTheOtherFamilyLeavesTheRunningBrowserAlone) {
  // The name of the program matters here. useBrowser runs the same fake browser by its own path
  // under both types without a refusal; through a link named "chromium" it is recognised as one of
  // the Chromium family, and the type "firefox" no longer fits.
  const fs::path chromium = sandbox.root() / "bin" / "chromium";
  fs::create_directories(chromium.parent_path());
  fs::create_symlink(LUMOSET_FAKE_LOCKING_BROWSER, chromium);
  workspace("team", R"({"browserPath":")" + chromium.string() + R"(","browserType":"chrome","workspace":"team"})");
  addInstances({"a"});
  const int pid = start("a");
  // The type alone changes, under a browser that is already running.
  workspace("team", R"({"browserPath":")" + chromium.string() + R"(","browserType":"firefox","workspace":"team"})");
  EXPECT_THAT(home.RestartInstance("a"), refused("浏览器类型与浏览器路径不符"));
  EXPECT_TRUE(platform::processRunning(pid)) << "the running browser was stopped";
  // The same pid shows that the browser was neither stopped nor replaced, and that it is still
  // found although the workspace now has the type "firefox".
  EXPECT_EQ(statusOf("a")["pid"], pid);
}

// ---- automation ----

class AutomationOperations : public LifecycleOperations {
 protected:
  // settings.json of the workspace "team".
  void settings(const std::string& json) { writeText(data() / "team" / "settings.json", json); }

  // The argument vector of the browser that runs the instance.
  std::vector<std::string> argumentsOf(const std::string& name) {
    // Needs a running browser, as the pid of a stopped one is 0.
    const int pid = statusOf(name)["pid"].get<int>();
    const Result<std::vector<std::string>> arguments = platform::processArguments(pid);
    EXPECT_TRUE(arguments.ok());
    // The EXPECT does not leave the function, so a failed read gives an empty list, which then
    // fails the caller's comparison as well.
    return arguments ? *arguments : std::vector<std::string>{};
  }

  // GetInstanceDebugAddress's record, checked against the port file and the port.
  nlohmann::json address(const std::string& name, const std::string& path) {
    // The port is chosen by the browser and differs from run to run, so the caller gives the path
    // alone and the expected URL is built from the port answered.
    const Dto answer = home.GetInstanceDebugAddress(name);
    EXPECT_THAT(answer, IsAnswer(200, "success"));
    const nlohmann::json data = testsupport::answerData(answer);
    // A refused call has no record. Returning here keeps the lookups below from throwing on top of
    // the failure already noted.
    if (!data.is_object()) return data;
    const int port = data["port"].get<int>();
    EXPECT_EQ(data, (nlohmann::json{{"port", port},
                                    {"webSocketDebuggerUrl", "ws://127.0.0.1:" + std::to_string(port) + path}}));
    // The port must be open by the time the address is answered, so that a client can connect at
    // once.
    EXPECT_TRUE(platform::acceptsConnections("127.0.0.1", port));
    return data;
  }
};

TEST_F(AutomationOperations, AStartOpensThePortOnlyWhereTheSettingIsOnAndTheAddressIsRead) {
  struct Case {
    const char* name;
    const char* type;
    std::string settings;               // "" for no settings file
    std::vector<std::string> expected;  // the arguments after the profile's own
  };
  // Port 0 lets the browser pick a free one, so several instances can run side by side. The
  // address beside it keeps the port on the loopback interface.
  const std::string port = "--remote-debugging-port=0";
  const std::string loopback = "--remote-debugging-address=127.0.0.1";
  // The cases cover both places of the setting. In OnForTheWorkspace the instance has an entry
  // without "automation", so the workspace's value counts; in OnForAnother the entry of b must not
  // reach a. Firefox gets the port argument but not the address one.
  const std::vector<Case> cases = {
      {"NoSettingsFile", "chrome", "", {}},
      {"Off", "chrome", R"({"workspace":{"automation":false},"instances":{"a":{"automation":false}}})", {}},
      {"OnForTheInstance", "chrome", R"({"instances":{"a":{"automation":true}}})", {port, loopback}},
      {"OnForAnother", "chrome", R"({"instances":{"b":{"automation":true}}})", {}},
      {"OnForTheWorkspace",
       "chrome",
       R"({"workspace":{"automation":true},"instances":{"a":{"remark":"r"}}})",
       {port, loopback}},
      {"Edge", "edge", R"({"workspace":{"automation":true}})", {port, loopback}},
      {"Firefox", "firefox", R"({"instances":{"a":{"automation":true}}})", {port}},
  };
  addInstances({"a"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool firefox = std::string(c.type) == "firefox";
    sandbox.setText("LUMOSET_FAKE_LOCK", firefox ? "firefox" : "chromium");
    useBrowser(c.type);
    // Clears the settings of the case before; a file that is not there is no error. Otherwise
    // NoSettingsFile would hold just because it comes first.
    fs::remove(data() / "team" / "settings.json");
    if (!c.settings.empty()) settings(c.settings);
    const fs::path profile = data() / "team" / "a";

    start("a");
    // The vector begins with the program itself, then the profile in the form of its family: two
    // arguments for Firefox, a single one for the others. The automation arguments come last.
    std::vector<std::string> expected = {LUMOSET_FAKE_LOCKING_BROWSER};
    if (firefox)
      expected.insert(expected.end(), {"--profile", profile.string()});
    else
      expected.push_back("--user-data-dir=" + profile.string());
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(argumentsOf("a"), expected);

    // No extra arguments means that automation is off in this case, so the same field decides
    // which answer is expected.
    if (c.expected.empty()) {
      EXPECT_THAT(home.GetInstanceDebugAddress("a"), refused("未开启自动化"));
    } else {
      address("a", firefox ? "/session" : "/devtools/browser/fake");
    }
    ASSERT_EQ(home.StopInstance("a").Code, 200);
    // With automation off, the refusal names that even though the browser is stopped too: the
    // setting is checked before the running state.
    EXPECT_THAT(home.GetInstanceDebugAddress("a"), refused(c.expected.empty() ? "未开启自动化" : "实例未运行"));
  }
}

TEST_F(AutomationOperations, TheSettingSavedThroughTheSettingsOperationsIsWhatAStartUses) {
  addInstances({"a", "b"});
  // The other fields keep their defaults, which is why they come back empty in the answers below.
  LaunchSettings on;
  on.automation = true;
  ASSERT_THAT(home.SaveInstanceSettings("a", on), IsAnswer(200, "success", "null"));
  EXPECT_THAT(home.LoadInstanceSettings("a"),
              IsAnswer(200, "success", R"({"remark":"","startUrls":[],"proxy":"","args":"","automation":true})"));
  start("a");
  address("a", "/devtools/browser/fake");
  // b has no settings of its own and the workspace has none yet, so a's setting must not affect
  // it.
  start("b");
  EXPECT_THAT(home.GetInstanceDebugAddress("b"), refused("未开启自动化"));
  ASSERT_EQ(home.StopInstance("b").Code, 200);

  // The workspace's default turns it on for b as well.
  ASSERT_THAT(home.SaveWorkspaceSettings(on), IsAnswer(200, "success", "null"));
  EXPECT_THAT(
      home.LoadWorkspaceSettings(),
      IsAnswer(200, "success", R"({"startUrls":[],"proxy":"","args":"","automation":true,"parallelStarts":4})"));
  // The setting is applied when a browser starts, so b was stopped above and is started again
  // here. It still has no entry of its own.
  start("b");
  address("b", "/devtools/browser/fake");
}

TEST_F(AutomationOperations, TheAddressIsAwaitedAndNeverThePortOfAnEarlierRun) {
  addInstances({"a"});
  settings(R"({"instances":{"a":{"automation":true}}})");
  // An earlier run's file, with a port that nothing listens on any more.
  writeText(data() / "team" / "a" / "DevToolsActivePort", "1\n/devtools/browser/earlier");
  // Delays the port, so that for a while the old file would be the one to read. An answer taken
  // from it would have port 1 and the path ending in "earlier".
  sandbox.setText("LUMOSET_FAKE_PORT_DELAY_MS", "700");
  // Started without the start() helper, so the address is asked for at once, while the browser is
  // still coming up.
  ASSERT_EQ(home.StartInstance("a").Code, 200);
  const nlohmann::json found = address("a", "/devtools/browser/fake");
  EXPECT_NE(found["port"], 1);
}

TEST_F(AutomationOperations, ABrowserStartedBeforeTheSettingWasOnHasNoAddress) {
  addInstances({"a"});
  // Started while automation is off, so this browser has no debugging port, whatever the settings
  // say afterwards.
  start("a");
  settings(R"({"instances":{"a":{"automation":true}}})");
  const auto asked = std::chrono::steady_clock::now();
  // The settings now say "on", so the refusal has to come from the running browser itself and not
  // from the file.
  EXPECT_THAT(home.GetInstanceDebugAddress("a"), refused("未开启自动化"));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s) << "answered without waiting for a port";
}

TEST_F(AutomationOperations, ABrowserThatNeverWritesItsPortIsGivenUpOn) {
  addInstances({"a"});
  settings(R"({"instances":{"a":{"automation":true}}})");
  // The browser is started with the port argument but does not report a port, so the wait has to
  // end by its own time limit.
  sandbox.setText("LUMOSET_FAKE_PORT", "silent");
  start("a");
  EXPECT_THAT(home.GetInstanceDebugAddress("a"), refused("等待调试地址超时"));
  // Giving up on the address is no reason to end the browser: it goes on running.
  EXPECT_EQ(statusOf("a")["running"], true);
}

TEST_F(AutomationOperations, AnUnreadableSettingsFileStopsTheStartAndIsKept) {
  addInstances({"a"});
  // JSON that breaks off after its first character. It must not be taken for an absent file, with
  // which a start goes ahead on the defaults.
  settings("{");
  // Both calls are made before the loop begins, the start first. The message has a fixed beginning
  // followed by details, so just its beginning is compared.
  for (const Dto& refused : {home.StartInstance("a"), home.GetInstanceDebugAddress("a")}) {
    EXPECT_THAT(refused, IsAnswer(1, ::testing::StartsWith("读取启动设置失败: ")));
  }
  EXPECT_EQ(statusOf("a")["running"], false);
  // The file is left as it was and not replaced by defaults, so what the user wrote in it can
  // still be repaired.
  EXPECT_EQ(readText(data() / "team" / "settings.json"), "{");
  // One line for each of the two refused calls.
  ASSERT_EQ(errorLines().size(), 2u);
  EXPECT_TRUE(errorLines()[0].starts_with("读取启动设置失败: ")) << errorLines()[0];
}

}  // namespace
}  // namespace lumoset
