// What the window shell does the same on every toolkit, driven through a fake window: answers
// settled with one script per dispatch, the navigation rule, the page scheme's routing, the
// page log, showing the window once, quitting on a signal or a closed window, dialogs, and the
// orderly end that lets running calls finish.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/assets.h"
#include "shell/window_host.h"
#include "support/gate.h"

namespace lumoset::shell {

// Drives a Host through a fake window, so no toolkit or real page is needed. Page messages go in
// through receive, calls run off the test's thread against a small bound service, and their
// answers wait in a queue until the test runs the dispatched work that turns them into a script.
// The window and the log sink record what reaches them, and the tests compare those records. A
// call is not handled until start has given the services their context, and finish has to come
// before the objects that running calls use are destroyed. A few tests exercise the answer queue
// and the address rule on their own.
EmbeddedTree fixturePageFiles();  // tests/fixtures/shell_page, embedded

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testsupport::Gate;

// A window that records what the host asks of it. Dispatched work waits until the test runs
// it, as the interface thread would when it gets to it.
class FakeWindow : public Window {
 public:
  void show() override { record("show"); }
  void evaluateScript(const std::string& script) override { record("script " + script); }
  void quit() override { record("quit"); }
  void close() override { record("close"); }
  void reload() override { record("reload"); }
  // Stores the work and wakes waitForDispatch, but does not run it. Answers are dispatched from
  // the threads that ran the calls, so the list is guarded by the mutex.
  void dispatch(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    dispatched_.push_back(std::move(fn));
    changed_.notify_all();
  }
  void openFileDialog(const OpenDialogRequest& request, std::function<void(DialogResult)> done) override {
    std::lock_guard lock(mutex_);
    events_.push_back("dialog " + request.title);
    // The done function is kept uncalled, so the dialog counts as open until a test answers it
    // through waitForDialog.
    dialogs_.push_back(std::move(done));
    changed_.notify_all();
  }

  // Runs what has been dispatched so far, in order; answers how many there were.
  std::size_t runDispatched() {
    std::vector<std::function<void()>> pending;
    {
      std::lock_guard lock(mutex_);
      // Swapping the list out lets the work run without the lock. A dispatched script comes back
      // through evaluateScript into record, which takes this same non-recursive mutex and would
      // deadlock. Work dispatched meanwhile lands in the emptied list and waits for the next
      // round.
      pending.swap(dispatched_);
    }
    for (auto& fn : pending) fn();
    return pending.size();
  }
  void waitForDispatch() {
    std::unique_lock lock(mutex_);
    // A fatal failure here returns from this helper alone; the caller goes on, and runDispatched
    // then simply finds nothing to run.
    ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(30), [&] { return !dispatched_.empty(); }));
  }
  // The done function of the nth dialog opened (from 0), once it has been.
  std::function<void(DialogResult)> waitForDialog(std::size_t n) {
    std::unique_lock lock(mutex_);
    // Dialog n exists once the list is longer than n, so waiting for dialog 1 needs two opened.
    // The check is not a fatal one because ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(30), [&] { return dialogs_.size() > n; }));
    // After a timeout the caller still gets something it can invoke, so the test fails on the
    // check above and not on an empty function or a bad index.
    if (dialogs_.size() <= n) return [](DialogResult) {};
    return dialogs_[n];
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void clearEvents() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  void record(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::vector<std::function<void()>> dispatched_;
  std::vector<std::function<void(DialogResult)>> dialogs_;
};

// The object behind the page's "main.Test" names. Its methods run on the host's threads while the
// test thread reads the results, which is why outcomes has a mutex and Slow stops at a gate.
struct Service {
  // Null until the callback given to start runs. Tests that use it directly first go through
  // settleAfterStartup or wait for an answer.
  Context ctx = nullptr;
  Gate* slowGate = nullptr;
  std::string Echo(std::string text) { return text; }
  std::string Slow() {
    // Holds the call open for as long as a test wants it running. The gate must be opened at some
    // point, or the host's finish waits out its whole time limit.
    slowGate->wait();
    return "slow";
  }
  // Opens the dialog through the services' shell context, as SelectPath does.
  std::string Choose() {
    // Blocks this call until the dialog is answered or the host ends. The mutex is taken
    // afterwards, so a test can read outcomes while a dialog is open.
    DialogResult result = OpenFileDialog(ctx, OpenDialogRequest{"", "", "pick", {}});
    std::string outcome = result.ok ? "chose " + result.path : "failed: " + result.error;
    std::lock_guard lock(mutex);
    outcomes.push_back(outcome);
    return outcome;
  }
  std::mutex mutex;
  std::vector<std::string> outcomes;
};

class Lines {
 public:
  Logger::Sink sink() {
    // The sink keeps a pointer to this object, so a Lines must outlive the logger that writes to
    // it. The view is copied into a string, because the text behind it need not last beyond the
    // call.
    return [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
      changed_.notify_all();
    };
  }
  // Answers with the lines so far, which may be more than n. On a timeout it records a failure and
  // still returns what has arrived.
  std::vector<std::string> waitFor(std::size_t n) {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(30), [&] { return lines_.size() >= n; }));
    return lines_;
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

class HostTest : public ::testing::Test {
 protected:
  HostTest()
      : logger(LogLevel::Error, lines.sink()),
        host(
            logger,
            [this](Bridge& bridge) {
              bridge.service("Test", service)
                  .bind("Echo", &Service::Echo, {"text"})
                  .bind("Slow", &Service::Slow)
                  .bind("Choose", &Service::Choose);
            },
            fixturePageFiles(), runtimeFiles(), [this](std::string_view text) { console += text; }) {
    // Both are set before start, while no call can yet be running to use the gate or the window.
    service.slowGate = &slowMayFinish;
    host.attach(window);
  }
  // The gate is opened first so that a Slow call still waiting can end; in the other order finish
  // would wait for it for 30 seconds. Tests that have already opened the gate or called finish do
  // so a second time here.
  ~HostTest() override {
    slowMayFinish.open();
    host.finish(std::chrono::seconds(30));
  }

  void started() {
    host.start([this](Context ctx) { service.ctx = ctx; });
  }
  // Builds the page's message by joining text, without escaping. The arguments must already be a
  // JSON array: call(3, "Nope") gives {"id":3,"name":"main.Test.Nope","args":[]}.
  static std::string call(int id, std::string_view operation, std::string_view args = "[]") {
    return R"({"id":)" + std::to_string(id) + R"(,"name":"main.Test.)" + std::string(operation) + R"(","args":)" +
           std::string(args) + "}";
  }
  // Waits until the services have their context.
  void settleAfterStartup() {
    // The answer to this call proves that start-up is over, since calls are held until then. Its
    // id, 1000, stays clear of the small ids the tests use, and its script is cleared from the
    // events afterwards.
    host.receive(Channel::Call, call(1000, "Echo", R"(["ready"])"));
    settleAfter();
    ASSERT_NE(service.ctx, nullptr);
    window.clearEvents();
  }
  // Waits until an answer has asked for a dispatch, then runs it.
  void settleAfter() {
    window.waitForDispatch();
    window.runDispatched();
  }

  // The order of these members matters. They are built from the top and destroyed from the bottom,
  // so the host goes first, while the gate, service, window, console and logger it was given still
  // exist, and the lines outlast the logger whose sink points at them.
  Lines lines;
  Logger logger;
  std::string console;
  FakeWindow window;
  Service service;
  Gate slowMayFinish;
  Host host;
};

TEST(AnswerQueueBatching, SettlesEveryAnswerQueuedBeforeTheDispatchRunsWithOneScript) {
  AnswerQueue queue;
  // The first answer asks for the dispatch; those queued before it runs join its script.
  EXPECT_TRUE(queue.push(R"({"id":1,"result":"a"})"));
  // False means that a dispatch is already on its way and will carry this answer too, so the
  // caller asks for no second one.
  EXPECT_FALSE(queue.push(R"({"id":2,"result":"\u003cb\u003e"})"));
  EXPECT_FALSE(queue.push(R"({"id":3,"error":"method 'main.Test.Nope' not registered"})"));
  EXPECT_EQ(queue.takeScript(), R"({const i=window.__lumosetIPC;if(i){i.settle({"id":1,"result":"a"});)"
                                R"(i.settle({"id":2,"result":"\u003cb\u003e"});)"
                                R"(i.settle({"id":3,"error":"method 'main.Test.Nope' not registered"});}})");
  // The next answer asks for a dispatch of its own.
  EXPECT_TRUE(queue.push(R"({"id":4,"result":"c"})"));
  EXPECT_EQ(queue.takeScript(), R"({const i=window.__lumosetIPC;if(i){i.settle({"id":4,"result":"c"});}})");
  // A dispatch that finds nothing queued (none is asked for, but it costs nothing) settles nothing.
  EXPECT_EQ(queue.takeScript(), R"({const i=window.__lumosetIPC;if(i){}})");
  // Once the page is gone, answers are dropped and no script is made.
  EXPECT_TRUE(queue.push(R"({"id":5,"result":"d"})"));
  queue.close();
  // Closing also discards answer 5, which was queued beforehand. The script below is therefore
  // nullopt, unlike the empty but valid script of an open queue, and false here keeps a late
  // answer from asking for a dispatch.
  EXPECT_FALSE(queue.push(R"({"id":6,"result":"e"})"));
  EXPECT_EQ(queue.takeScript(), std::nullopt);
}

TEST(AnswerQueueBatching, EventsJoinTheScriptInTheirPlaceAmongTheAnswers) {
  AnswerQueue queue;
  // Events and answers share one queue and one pending dispatch: the event asks for it, and the
  // answer after it does not. Their order in the script is the order in which they were pushed.
  EXPECT_TRUE(queue.pushEvent("InstanceStatus", R"({"version":2})"));
  EXPECT_FALSE(queue.push(R"({"id":1,"result":"a"})"));
  // The name is quoted and escaped for the script, while the payload goes in as it stands, so it
  // has to be valid JSON already.
  EXPECT_FALSE(queue.pushEvent("Odd \"name\"", "null"));
  EXPECT_EQ(queue.takeScript(), R"({const i=window.__lumosetIPC;if(i){i.emit("InstanceStatus",{"version":2});)"
                                R"(i.settle({"id":1,"result":"a"});i.emit("Odd \"name\"",null);}})");
  queue.close();
  EXPECT_FALSE(queue.pushEvent("InstanceStatus", "{}"));
  EXPECT_EQ(queue.takeScript(), std::nullopt);
}

TEST_F(HostTest, SettlesTheAnswersOfCallsInThePageThroughDispatchedScripts) {
  started();
  host.receive(Channel::Call, call(1, "Echo", R"(["a"])"));
  host.receive(Channel::Call, call(2, "Echo", R"(["<b>"])"));
  host.receive(Channel::Call, call(3, "Nope"));
  // However the three answers fall into dispatches, each is settled by a script.
  const std::vector<std::string> settles = {
      R"(i.settle({"id":1,"result":"a"});)",
      R"(i.settle({"id":2,"result":"\u003cb\u003e"});)",
      R"(i.settle({"id":3,"error":"method 'main.Test.Nope' not registered"});)",
  };
  std::string scripts;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The calls finish on other threads, so three answers may arrive in one, two or three scripts
  // and in a different order. The loop runs whatever has been dispatched and searches the joined
  // text again, until the three are there or the deadline passes.
  for (;;) {
    window.runDispatched();
    scripts.clear();
    for (const std::string& event : window.events()) scripts += event;
    const bool all = std::all_of(settles.begin(), settles.end(),
                                 [&](const std::string& settle) { return scripts.find(settle) != std::string::npos; });
    if (all || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Checked again outside the loop, so that a timeout names the answer that is missing.
  for (const std::string& settle : settles) EXPECT_THAT(scripts, HasSubstr(settle));
  for (const std::string& event : window.events()) {
    EXPECT_THAT(event, StartsWith("script {const i=window.__lumosetIPC;if(i){i.settle("));
  }
}

TEST_F(HostTest, HandlesNoCallBeforeTheServicesHaveTheirContext) {
  host.receive(Channel::Call, call(1, "Echo", R"(["x"])"));
  // Gives a call that was wrongly let through time to be answered. The call is then settled after
  // start without being sent again, which shows that it was held and not dropped.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(window.runDispatched(), 0u) << "answered before start-up";
  started();
  settleAfter();
  EXPECT_THAT(window.events(),
              ElementsAre(R"(script {const i=window.__lumosetIPC;if(i){i.settle({"id":1,"result":"x"});}})"));
  EXPECT_NE(service.ctx, nullptr);
}

TEST_F(HostTest, EventsReachThePageThroughTheServicesContextUntilTheWindowHasGone) {
  started();
  settleAfterStartup();
  Emit(service.ctx, "InstanceStatus", R"({"version":1})");
  settleAfter();
  EXPECT_THAT(window.events(),
              ElementsAre(R"(script {const i=window.__lumosetIPC;if(i){i.emit("InstanceStatus",{"version":1});}})"));
  host.windowClosed();
  EXPECT_TRUE(host.finish(std::chrono::seconds(30)));
  // The context may still be used after the end; the event is dropped without a dispatch, as the
  // queue is closed.
  Emit(service.ctx, "InstanceStatus", R"({"version":2})");
  EXPECT_EQ(window.runDispatched(), 0u);
}

TEST_F(HostTest, RepeatedJobsRunUntilTheEndWhichWaitsForOneRunning) {
  started();
  settleAfterStartup();
  std::mutex mutex;
  std::condition_variable ran;
  int runs = 0;
  bool running = false;
  Repeat(service.ctx, std::chrono::milliseconds(10), [&] {
    {
      std::lock_guard lock(mutex);
      running = true;
    }
    // Sleeps without the lock, so finish can be called in the middle of a run. The running flag
    // then shows whether finish came back too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard lock(mutex);
    running = false;
    ++runs;
    ran.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(ran.wait_for(lock, std::chrono::seconds(30), [&] { return runs >= 3; }));
  }
  // The job refers to this test's local variables, so no run may be left once this returns.
  EXPECT_TRUE(host.finish(std::chrono::seconds(30)));
  int after = 0;
  {
    std::lock_guard lock(mutex);
    EXPECT_FALSE(running) << "the end returned while the job ran";
    after = runs;
  }
  // Ten periods of the 10 ms job, long enough for a repeat that had not stopped to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::lock_guard lock(mutex);
  EXPECT_EQ(runs, after) << "a job ran after the end";
}

TEST(HostNavigation, TheViewStaysAtTheHomeAddressAndBelowIt) {
  const std::pair<std::string_view, bool> cases[] = {
      {"lumoset://localhost/", true},
      {"lumoset://localhost", true},
      {"lumoset://localhost/#/main", true},
      {"lumoset://localhost/assets/app.js?v=1", true},
      {"lumoset://localhost.evil/", false},
      {"lumoset://localhostx/", false},
      {"lumoset://elsewhere/", false},
      {"LUMOSET://localhost/", false},
      {"http://localhost/", false},
      {"file:///etc/hostname", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, home] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(isHome(uri), home);
  }
}

TEST_F(HostTest, ServesThePageAtHomeAndNothingElsewhere) {
  const Response index = host.serve("lumoset://localhost/", "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.contentType, "text/html; charset=utf-8");
  EXPECT_THAT(index.body, HasSubstr("<script src=\"/__lumoset/ipc.js\"></script>"));
  // An empty path is the root.
  EXPECT_EQ(host.serve("lumoset://localhost", "").body, index.body);

  // The names in the script come from the fixture's bindings, in the order in which they were
  // bound.
  const Response script = host.serve("lumoset://localhost/__lumoset/runtime.js", "/__lumoset/runtime.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_THAT(script.body, StartsWith(R"(window.__lumosetBindings = {"main":{"Test":["Echo","Slow","Choose"]}};)"));

  EXPECT_EQ(host.serve("lumoset://localhost/assets/style.css", "/assets/style.css").status, 200);
  EXPECT_EQ(host.serve("lumoset://localhost/missing.js", "/missing.js").status, 404);

  // The address decides whether anything is served at all, and the path then picks the file: "/"
  // answers 200 at home and 404 here.
  const Response elsewhere = host.serve("lumoset://elsewhere/", "/");
  EXPECT_EQ(elsewhere.status, 404);
  EXPECT_EQ(elsewhere.contentType, "text/plain; charset=utf-8");
  EXPECT_EQ(elsewhere.body, "404 page not found\n");
  EXPECT_FALSE(host.allowsNavigation("lumoset://elsewhere/"));
  EXPECT_TRUE(host.allowsNavigation("lumoset://localhost/#/main"));
}

TEST_F(HostTest, WritesPageLogLinesThroughTheLogger) {
  host.receive(Channel::Log, R"({"level":"info","message":"not at error level"})");
  host.receive(Channel::Log, R"({"level":"error","message":"page error"})");
  // Page log messages are written on a task, so the line has to be waited for. The info message is
  // below the logger's level and leaves no line.
  EXPECT_THAT(lines.waitFor(1), ElementsAre("ERR | page error\n"));
}

TEST_F(HostTest, ShowsTheWindowOnceWhenThePageHasLoadedOrItsProcessEnded) {
  host.pageLoaded();
  host.pageLoaded();
  host.pageProcessEnded("crashed");
  // The first load shows the window and the second changes nothing. The ended process asks for a
  // reload, with no second show because the window is already visible.
  EXPECT_THAT(window.events(), ElementsAre("show", "reload"));
  EXPECT_THAT(lines.lines(), ElementsAre("ERR | the web view's page process crashed\n"));
}

// A page whose process ended is loaded again (a blank window helps nobody), but not for ever:
// a page that keeps failing within a minute is left as it is; nor once the window is closing.
TEST_F(HostTest, AnEndedPageProcessShowsTheWindowAndLoadsThePageAgainAFewTimesAMinute) {
  // Runs one time more than the limit allows. With a limit of 3 there would be four ends, giving
  // one show, three reloads and a message that counts 4.
  for (std::size_t i = 0; i <= Host::kPageReloads; ++i) host.pageProcessEnded("was ended");
  std::vector<std::string> expected{"show"};
  expected.insert(expected.end(), Host::kPageReloads, "reload");
  EXPECT_EQ(window.events(), expected);
  // Contains is used because each ended process also writes an error line of its own.
  EXPECT_THAT(lines.lines(), Contains("ERR | the page is not loaded again: its process ended " +
                                      std::to_string(Host::kPageReloads + 1) + " times within a minute\n"));
}

TEST_F(HostTest, APageProcessEndingAsTheWindowClosesIsNotLoadedAgain) {
  host.windowClosed();
  host.pageProcessEnded("was ended");
  // The window had not been shown yet, so it still is; what the closing prevents is the reload.
  EXPECT_THAT(window.events(), ElementsAre("quit", "show"));
}

TEST_F(HostTest, ASignalWritesTheMessageOnceAndQuitsOnce) {
  host.interrupted();
  host.interrupted();
  host.windowClosed();
  EXPECT_EQ(console, "\nCtrl+C detected. Shutting down...\n");
  EXPECT_THAT(window.events(), ElementsAre("quit"));
}

TEST_F(HostTest, AClosedWindowQuitsWithoutAMessageAndTakesNoMoreCalls) {
  started();
  host.windowClosed();
  host.interrupted();  // already quitting
  host.receive(Channel::Call, call(1, "Echo", R"(["x"])"));
  host.receive(Channel::Log, R"({"level":"error","message":"too late"})");
  // Waiting for the end first makes the checks below conclusive: a call or log line that had been
  // accepted would have finished by now.
  EXPECT_TRUE(host.finish(std::chrono::seconds(30)));
  EXPECT_EQ(window.runDispatched(), 0u);
  EXPECT_EQ(console, "");
  EXPECT_THAT(window.events(), ElementsAre("quit"));
  EXPECT_THAT(lines.lines(), IsEmpty());
}

TEST_F(HostTest, TheEndLetsARunningCallFinishAndDropsItsAnswer) {
  started();
  host.receive(Channel::Call, call(1, "Slow"));
  host.interrupted();
  // This thread is about to block in finish, so another has to open the gate. The delay makes it
  // likely that finish is already waiting when the call is released.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    slowMayFinish.open();
  });
  EXPECT_TRUE(host.finish(std::chrono::seconds(30)));
  opener.join();
  EXPECT_EQ(window.runDispatched(), 0u) << "no script for a page that is gone";
}

TEST_F(HostTest, TheEndGivesUpOnACallThatDoesNotFinishInTime) {
  started();
  host.receive(Channel::Call, call(1, "Slow"));
  host.receive(Channel::Call, call(2, "Echo", R"(["x"])"));
  // The quick call is answered while Slow is still held at the gate, so one blocked call does not
  // stop the others.
  settleAfter();  // the quick call has finished
  const auto before = std::chrono::steady_clock::now();
  // False reports that a call was still running when the time ran out; the check below makes sure
  // that the whole limit was waited.
  EXPECT_FALSE(host.finish(std::chrono::milliseconds(200)));
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
  slowMayFinish.open();  // lets the abandoned task end before the fixture goes
}

TEST_F(HostTest, ADialogAnswersThroughTheWindowAndTheEndReleasesOneStillOpen) {
  started();
  host.receive(Channel::Call, call(1, "Choose"));
  // Answering from the test's thread releases the Choose call, which is blocked on its own thread.
  window.waitForDialog(0)(DialogResult{true, "/usr/bin/firefox", ""});
  settleAfter();
  EXPECT_EQ(window.events().back(),
            R"(script {const i=window.__lumosetIPC;if(i){i.settle({"id":1,"result":"chose /usr/bin/firefox"});}})");

  // A dialog still open when the program ends answers that the window has closed, so the call
  // finishes; the dialog's own answer, should it still come, changes nothing.
  host.receive(Channel::Call, call(2, "Choose"));
  std::function<void(DialogResult)> late = window.waitForDialog(1);
  // The end has to release the open dialog itself. Otherwise the call would wait for an answer and
  // finish would wait for the call.
  EXPECT_TRUE(host.finish(std::chrono::seconds(30)));
  late(DialogResult{true, "/too/late", ""});
  {
    std::lock_guard lock(service.mutex);
    EXPECT_THAT(service.outcomes, ElementsAre("chose /usr/bin/firefox", "failed: the window has closed"));
  }
  // After the end, no dialog is opened at all.
  EXPECT_EQ(host.openFileDialog(OpenDialogRequest{}).error, "the window has closed");
  // The events are the first dialog, its script and the second dialog. The request made after the
  // end and the late answer add none.
  EXPECT_EQ(window.events().size(), 3u) << "two dialogs and one script";
}

}  // namespace
}  // namespace lumoset::shell
