// The WebView2 window's web view and what it stands on, under Wine, which runs no WebView2:
// the web view is made in an environment of fakes (support/fake_webview2.h) and driven
// through the runtime's events, with a Host on the embedded fixture page and its answers
// dispatched to this thread through a message-only window, as the program's window does. Also
// the window's size for a monitor's DPI, the file dialogs against a dialog of the test's, and
// the link picker's window opened beside the program's.
#include <windows.h>
// After windows.h, which it needs.
#include <shobjidl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "shell/assets.h"
#include "shell/picker.h"
#include "shell/webview2/dispatch.h"
#include "shell/webview2/dpi.h"
#include "shell/webview2/file_dialog.h"
#include "shell/webview2/geometry.h"
#include "shell/webview2/picker.h"
#include "shell/webview2/web_view.h"
#include "shell/webview2/web_window.h"
#include "shell/window_host.h"
#include "support/fake_webview2.h"
#include "support/sandbox.h"

namespace lumoset::shell {

// Declared outside the unnamed namespace so that it names a function with external linkage, which
// another source file can define. Inside that namespace it would name a function of this file
// alone, with no definition to link.
EmbeddedTree fixturePageFiles();  // tests/fixtures/shell_page, embedded
// The windows' icons: none here (the program embeds its own).
EmbeddedTree iconFiles() { return {}; }

namespace webview2 {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testsupport::webview2::FakeEnvironment;
using testsupport::webview2::FakeWebView;
namespace fs = std::filesystem;

// The bytes the page's tree embeds at path.
std::string embedded(std::string_view path) {
  // Embedded paths are compared whole and carry no leading slash: the file the page asks for as
  // /assets/style.css is looked up here as assets/style.css.
  for (const EmbeddedFile& file : fixturePageFiles()) {
    if (file.path == path) return std::string(file.data);
  }
  // The recorded failure matters because of the empty string returned after it: every body
  // contains an empty string, so a HasSubstr check against a missing file's text would pass
  // unnoticed.
  ADD_FAILURE() << "no embedded " << path;
  return {};
}

// A number in the range Windows leaves to an application's own messages. The queues below are
// built with it and the test window's procedure compares against it, so both sides have to use
// this one constant.
constexpr UINT kDispatch = WM_APP + 1;

// Runs this thread's messages until done() holds; false when it still does not after 30 s.
bool runMessagesUntil(const std::function<bool()>& done) {
  // The condition is tested before any message runs, so one that already holds returns at once and
  // leaves waiting messages in the queue.
  const ULONGLONG giveUp = ::GetTickCount64() + 30000;
  while (!done()) {
    // The time is looked at between rounds, not during one: a message handler that blocks is not
    // interrupted by this limit.
    if (::GetTickCount64() > giveUp) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    // The queue is emptied in each round, because the wait above wakes for newly arrived input and
    // need not wake for messages left over from before. Its 10 ms limit lets a condition be
    // noticed that another thread makes true without sending a message here.
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  }
  return true;
}

// A message-only window of this thread whose procedure runs a queue's work, as the program's
// window does with its dispatch message.
class QueueWindow {
 public:
  // The queue is held by address in the window, so it has to outlive this object. The fixtures see
  // to that by declaring the queue first, as members are destroyed in reverse order.
  explicit QueueWindow(DispatchQueue& queue) {
    // Every instance registers the same class name. From the second in a process on, registering
    // fails because the class exists, which does no harm: the window is then created from the
    // class already there, whose procedure is the same.
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // The lambda captures nothing, which is what lets it convert to a plain window procedure. The
    // queue therefore has to travel through the window itself.
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      // WM_NCCREATE brings the pointer given as the last argument of CreateWindowExW. It is stored
      // in the window's user data here, so that later messages, which do not carry it, can find
      // the queue.
      if (message == WM_NCCREATE) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
      }
      if (message == kDispatch) {
        reinterpret_cast<DispatchQueue*>(::GetWindowLongPtrW(window, GWLP_USERDATA))->run();
        return 0;
      }
      return ::DefWindowProcW(window, message, wParam, lParam);
    };
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"LumosetTestQueue";
    ::RegisterClassExW(&windowClass);
    // A child of HWND_MESSAGE is never shown and gets no broadcasts, but posted messages reach it
    // through its thread's message loop like any other window's.
    handle = ::CreateWindowExW(0, L"LumosetTestQueue", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance,
                               &queue);
    // Attached last, once the handle exists and the user data is set, so a dispatch message cannot
    // find a window without its queue.
    queue.attach(handle);
  }
  // The handle is null where a test has destroyed the window itself. DestroyWindow works only on
  // the thread that created the window, so this object has to end on the thread that made it.
  ~QueueWindow() {
    if (handle != nullptr) ::DestroyWindow(handle);
  }
  // A copy would hold the same handle, and both destructors would destroy it.
  QueueWindow(const QueueWindow&) = delete;
  QueueWindow& operator=(const QueueWindow&) = delete;

  HWND handle = nullptr;
};

// The Host's window: scripts go to the web view, dispatched work to this thread.
class PageWindow final : public Window {
 public:
  void show() override { ++shown; }
  // The view pointer is used unchecked here and in reload(), so it has to be set before the Host
  // is given this window.
  void evaluateScript(const std::string& script) override { view->evaluate(script); }
  void quit() override {}
  void close() override {}
  void reload() override { view->reload(); }
  void dispatch(std::function<void()> fn) override { queue.push(std::move(fn)); }
  // Answers within the call and with an error, so a page operation that asked for a file here
  // would end at once instead of waiting for a user.
  void openFileDialog(const OpenDialogRequest&, std::function<void(DialogResult)> done) override {
    done(DialogResult{false, {}, "no dialog here"});
  }
  std::string_view home() const override { return kWebView2Home; }

  WebView* view = nullptr;
  // Built with the message number that QueueWindow's procedure answers to; the window it posts to
  // is attached later, by the fixture's QueueWindow.
  DispatchQueue queue{kDispatch};
  int shown = 0;
};

// Bound by the fixture as Echo of the service Test, which a page calls as main.Test.Echo. It
// returns its argument unchanged, so what a test finds altered in the answer was altered on the
// way.
struct Service {
  std::string Echo(std::string text) { return text; }
};

// Collects log lines in memory. The sink keeps a pointer to this object, so the object has to
// outlive the logger that writes to it.
class Lines {
 public:
  Logger::Sink sink() {
    // The lock is taken for each line because a line may be written on another thread than the one
    // whose test reads them. The view is copied into a string, as its text need not last beyond
    // the call.
    return [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    };
  }
  // Returns a copy, so a test can match against it without the lock while further lines arrive.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Joins a Host, a web view made from the fakes and a message-only window on the test's own thread.
// When the constructor ends the web view exists and has been sent to its home, but its page has
// not finished loading; a test brings that about itself.
class WebView2Page : public ::testing::Test {
 protected:
  WebView2Page()
      : logger(LogLevel::Info, lines.sink()),
        host(
            logger, [this](Bridge& bridge) { bridge.service("Test", service).bind("Echo", &Service::Echo, {"text"}); },
            fixturePageFiles(), runtimeFiles()),
        queueWindow(window.queue),
        view(host) {
    // Set before attach(), which hands the Host a window whose evaluateScript() and reload() go
    // straight through this pointer.
    window.view = &view;
    host.attach(window);
    // The fakes answer during the call, so the tests can look at the settings, filters and
    // navigations without running messages first. A failure would be collected in the vector,
    // which the first test expects to be empty.
    EXPECT_EQ(view.create(&environment, queueWindow.handle, Colour{27, 38, 54, 1}, "/main",
                          [this](HRESULT result) { failures.push_back(result); }),
              S_OK);
  }
  // Finished in the destructor's body, while the window, the view, the queue and the service are
  // all still there. Left to the members' own destruction, the view and the queue's window would
  // go before the Host.
  ~WebView2Page() override { host.finish(std::chrono::seconds(30)); }

  FakeWebView& page() { return environment.controller.view; }
  // The text is itself a string inside the JSON, so a call's own JSON ends up encoded twice:
  // {"id":7} travels as "text":"{\"id\":7}".
  static std::string message(std::string_view channel, std::string_view text) {
    return nlohmann::json{{"channel", channel}, {"text", text}}.dump();
  }

  // The order of these members is needed. Each is constructed after what it refers to: the logger
  // after the lines, the Host after the logger and the service, the queue's window after the
  // window that owns the queue, the view after the Host. They are destroyed the other way round,
  // the environment last.
  FakeEnvironment environment;
  Lines lines;
  Logger logger;
  Service service;
  Host host;
  PageWindow window;
  QueueWindow queueWindow;
  std::vector<HRESULT> failures;
  WebView view;
};

TEST_F(WebView2Page, OpensTheHomeInAPlainViewOfTheWindowsColourAndShowsOnceItHasLoaded) {
  EXPECT_THAT(failures, IsEmpty());
  EXPECT_EQ(environment.parent, queueWindow.handle);
  const auto& controller = environment.controller;
  ASSERT_TRUE(controller.background);
  // The fixture's colour gives its alpha as 1, meaning opaque, while the runtime's colour counts
  // alpha from 0 to 255; 1 has to arrive as 255. The other three parts pass unchanged.
  EXPECT_EQ(controller.background->A, 255);
  EXPECT_EQ(controller.background->R, 27);
  EXPECT_EQ(controller.background->G, 38);
  EXPECT_EQ(controller.background->B, 54);
  EXPECT_TRUE(controller.visible);
  EXPECT_TRUE(controller.bounds);

  // No browser menus, tools, keys, status bar, zoom or gestures.
  const std::map<std::string, bool> off = {
      {"AreBrowserAcceleratorKeysEnabled", false},
      {"AreDefaultContextMenusEnabled", false},
      {"AreDevToolsEnabled", false},
      {"AreHostObjectsAllowed", false},
      {"IsPinchZoomEnabled", false},
      {"IsStatusBarEnabled", false},
      {"IsSwipeNavigationEnabled", false},
      {"IsZoomControlEnabled", false},
  };
  // The whole map is compared, so a listed setting the web view leaves alone fails the test, and
  // so does one it sets that is not listed here.
  EXPECT_EQ(page().settings.values, off);

  // The runtime raises its request event just for addresses matching a filter, so without this one
  // the page's files would be looked for on the network. The context covers every kind of
  // resource: documents, scripts, styles and fonts.
  EXPECT_THAT(page().filters, ElementsAre(std::pair<std::string, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(
                                  "https://lumoset.localhost/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)));
  // The route /main is placed behind the #, so it is read by the page's script and is not part of
  // the path the files are looked up by.
  EXPECT_THAT(page().navigations, ElementsAre("https://lumoset.localhost/#/main"));

  EXPECT_EQ(window.shown, 0);
  // Completed twice, as happens when a page is loaded again: the first completion shows the window
  // and the second must not show it another time.
  page().completeNavigation();
  page().completeNavigation();
  EXPECT_EQ(window.shown, 1);

  // The page's process: its end is an error line and the page is loaded again; a GPU process
  // the runtime starts again is none of the page's.
  page().failProcess(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED);
  EXPECT_EQ(page().reloads, 0);
  page().failProcess(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  // The list is matched exactly, so this also proves that the end of the GPU process above left no
  // line.
  EXPECT_THAT(lines.lines(),
              ElementsAre("ERR | the web view's page process ended\n", "INF | the page is loaded again\n"));
  EXPECT_EQ(page().reloads, 1);

  // Closing the view has to close the controller, which is what ends the web view in the runtime;
  // letting go of the pointer alone is not relied on.
  view.close();
  EXPECT_TRUE(environment.controller.closed);
}

TEST_F(WebView2Page, AnswersThePagesRequestsFromTheEmbeddedFilesAndNothingElsewhere) {
  struct Case {
    std::string uri;
    int status;
    std::string contentType;
    std::string bodyHas;
  };
  // The expected stylesheet is the embedded one in full, so the row using it checks the whole text
  // rather than a phrase of it.
  const std::string fixtureCss = embedded("assets/style.css");
  // The rows cover how an address becomes a file. A query or fragment is ignored, a missing path
  // means the index, and ../../ cannot climb above the tree's root, so /../../index.html is still
  // the index. The host has to match to its end: lumoset.localhost.example begins like the home
  // but is another host and gets a 404, as do another host's and another scheme's addresses.
  const Case cases[] = {
      {"https://lumoset.localhost/", 200, "text/html; charset=utf-8", "<script src=\"/__lumoset/ipc.js\"></script>"},
      {"https://lumoset.localhost", 200, "text/html; charset=utf-8", "<script src=\"/__lumoset/runtime.js\"></script>"},
      {"https://lumoset.localhost/#/main", 200, "text/html; charset=utf-8", "<script src=\"/__lumoset/ipc.js\">"},
      {"https://lumoset.localhost/assets/style.css?v=2", 200, "text/css; charset=utf-8", fixtureCss},
      {"https://lumoset.localhost/__lumoset/runtime.js", 200, "text/javascript; charset=utf-8",
       R"(window.__lumosetBindings = {"main":{"Test":["Echo"]}};)"},
      {"https://lumoset.localhost/missing.js", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"https://lumoset.localhost/../../index.html", 200, "text/html; charset=utf-8", "<head>"},
      {"https://lumoset.localhost.example/", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"https://example.com/assets/style.css", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"lumoset://localhost/", 404, "text/plain; charset=utf-8", "404 page not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    // Requests go to the handler directly, without the filter, so the rows for foreign addresses
    // check the handler's own refusal. An answer is required even then: a request left unanswered
    // would be passed on by the runtime to the network.
    const auto response = page().request(c.uri);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->reason, c.status == 200 ? "OK" : "Not Found");
    // The headers are one string with \r\n between the lines and none after the last, compared
    // exactly so that a lost or doubled line break shows.
    EXPECT_EQ(response->headers, "Content-Type: " + c.contentType + "\r\nCache-Control: no-cache");
    EXPECT_THAT(response->body, HasSubstr(c.bodyHas));
  }
  // The embedded bytes as they are, a binary file's too.
  const auto font = page().request("https://lumoset.localhost/assets/font.woff2");
  ASSERT_TRUE(font);
  // Equality rather than a substring: a body cut at its first zero byte, or changed by a text
  // conversion, would differ in length or content.
  EXPECT_EQ(font->body, embedded("assets/font.woff2"));
}

TEST_F(WebView2Page, StaysHomeAndOpensNoWindow) {
  // Comparing beginnings alone would let lumoset.localhost.example and lumoset.localhostx through,
  // so the home has to end where its host does. The same host under http is refused too, as are
  // about:blank and an empty address.
  const struct {
    std::string uri;
    bool allowed;
  } navigations[] = {
      {"https://lumoset.localhost/", true},
      {"https://lumoset.localhost/#/main", true},
      {"https://lumoset.localhost/index.html?x=1", true},
      {"https://lumoset.localhost", true},
      {"https://lumoset.localhost.example/", false},
      {"https://lumoset.localhostx/", false},
      {"http://lumoset.localhost/", false},
      {"https://example.com/", false},
      {"lumoset://localhost/", false},
      {"file:///C:/windows/win.ini", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& navigation : navigations) {
    SCOPED_TRACE(navigation.uri);
    // The fake tells whether the navigation was cancelled, the opposite of the table's column,
    // hence the negation.
    EXPECT_EQ(page().navigationCancelled(navigation.uri), !navigation.allowed);
  }
  // window.open answers null, whatever the address, as in the GTK window.
  EXPECT_TRUE(page().newWindowRefused("https://lumoset.localhost/"));
  // Even the home address is refused a new window, unlike in the navigation table above: there the
  // address decides, here the kind of request does.
  EXPECT_TRUE(page().newWindowRefused("https://example.com/"));
}

TEST_F(WebView2Page, CallsOfThePageAreAnsweredWithAScriptRunInThePage) {
  // The Host is started with a task that does nothing, as this test needs its calls answered and
  // no work of its own.
  host.start([](Context) {});
  page().post("https://lumoset.localhost/#/main",
              message("lumoset", R"({"id":7,"name":"main.Test.Echo","args":["你好 <b>"]})"));
  // The answer takes the whole way round: the Host hands it to the window's dispatch, the queue
  // posts a message, and the procedure's run() passes the script to the view. Without running
  // messages here it would stay in the queue.
  ASSERT_TRUE(runMessagesUntil([&] { return !page().scripts.empty(); }));
  EXPECT_THAT(page().scripts,
              ElementsAre(R"({const i=window.__lumosetIPC;if(i){i.settle({"id":7,"result":"你好 \u003cb\u003e"});}})"));

  // A page-log line goes to the logger.
  page().post("https://lumoset.localhost/", message("lumosetLog", R"({"level":"error","message":"页面出错"})"));
  ASSERT_TRUE(runMessagesUntil([&] { return !lines.lines().empty(); }));
  EXPECT_THAT(lines.lines(), ElementsAre("ERR | 页面出错\n"));

  // What is neither is told as such, and only the page itself is listened to at all.
  const std::string unreadable[] = {"\"a plain text\"", "{\"channel\":\"elsewhere\",\"text\":\"{}\"}",
                                    "{\"channel\":\"lumoset\",\"text\":7}", "{\"channel\":\"lumoset\"}", "not JSON"};
  // Posted from a foreign address first. The count stays at 1, the page-log line from above, so
  // not even a warning is written for them.
  for (const std::string& json : unreadable) page().post("https://example.com/", json);
  EXPECT_EQ(lines.lines().size(), 1u);
  for (const std::string& json : unreadable) page().post("https://lumoset.localhost/", json);
  // Read without running any messages: the warnings are written while the message is being posted.
  // That is also why the count of 1 above is a real result and not one taken too early.
  const std::vector<std::string> told = lines.lines();
  // Counted rather than matched as a list, since the earlier page-log line is among them. Five
  // messages were posted, so five warnings are due.
  EXPECT_EQ(std::count(told.begin(), told.end(), "WAR | the page posted a message that is no call and no log line\n"),
            5);
}

TEST_F(WebView2Page, ARuntimeThatMakesNoWebViewIsToldAsAFailure) {
  FakeEnvironment broken;
  // The environment itself works and the controller's creation fails, so create() can still return
  // S_OK: the request was accepted, and its failure comes through the callback. A caller that
  // looks at the return value alone would miss it.
  broken.controllerResult = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  WebView other(host);
  std::vector<HRESULT> told;
  EXPECT_EQ(other.create(&broken, queueWindow.handle, Colour{}, "", [&](HRESULT result) { told.push_back(result); }),
            S_OK);
  // Exactly one entry: the failure is told with the runtime's own code, and told once.
  EXPECT_THAT(told, ElementsAre(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
  EXPECT_THAT(broken.controller.view.navigations, IsEmpty());
  // Nothing runs in a web view that is not there.
  other.evaluate("1");
  EXPECT_THAT(broken.controller.view.scripts, IsEmpty());
}

TEST(WebView2Dispatch, WorkFromAnyThreadRunsOnTheWindowsThreadOnceAndInOrder) {
  // The queue is declared before its window, so the window, which holds the queue's address, is
  // destroyed first.
  DispatchQueue queue(kDispatch);
  QueueWindow window(queue);
  constexpr int kThreads = 4, kEach = 200;
  const DWORD self = ::GetCurrentThreadId();
  // Sized before the threads start, so no element moves while work refers to it. Neither these
  // vectors nor `count` has a lock: they are written by the work, which belongs on this thread
  // alone. The counter for work found elsewhere is atomic, as it is needed just when that rule is
  // broken.
  std::vector<std::vector<int>> ran(kThreads);
  std::atomic<int> offThread{0};
  int count = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // The thread's number and the step are captured by value; the loop variables have gone or
        // moved on by the time the work runs.
        queue.push([&, t, i] {
          if (::GetCurrentThreadId() != self) ++offThread;
          ran[t].push_back(i);
          ++count;
        });
      }
    });
  }
  // All threads are joined before this one runs a single message, so push() must not wait for the
  // work to be done. The 4 × 200 = 800 pieces are queued up and run afterwards.
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(runMessagesUntil([&] { return count == kThreads * kEach; }));
  EXPECT_EQ(offThread, 0);
  std::vector<int> inOrder(kEach);
  for (int i = 0; i < kEach; ++i) inOrder[i] = i;
  // Order is promised within one pushing thread. How the four threads' work is interleaved is left
  // open, which is why each has a list of its own.
  for (const std::vector<int>& one : ran) EXPECT_EQ(one, inOrder);

  // Once the window has gone, work is dropped, never run.
  ::DestroyWindow(window.handle);
  // Cleared so that the destructor does not destroy the handle a second time.
  window.handle = nullptr;
  queue.push([&] { ++count; });
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  // The window's procedure does not tell the queue of the window's end, so push() meets a handle
  // that is no longer valid. Calling run() directly shows that the work was dropped and is not
  // merely waiting for a message; the count stays at 800.
  queue.run();
  EXPECT_EQ(count, kThreads * kEach);
}

TEST(WebView2WindowSize, TheOuterSizeIsScaledForTheMonitorAndCentredInItsWorkArea) {
  // Boxes are x, y, width and height. At 120 dpi, 800 × 500 becomes 800 × 120 / 96 = 1000 by 625,
  // placed at (1920 − 1000) / 2 = 460 and (1040 − 625) / 2 = 207.5, cut to 207. The work area's
  // own origin is added: on the left monitor −1920 + 560 = −1360 and 40 + 270 = 310. In the last
  // row 1200 × 750 does not fit and is limited to 1024 × 600.
  const struct {
    Box workArea;
    unsigned dpi;
    Box window;
  } cases[] = {
      {{0, 0, 1920, 1040}, 96, {560, 270, 800, 500}},
      {{0, 0, 1920, 1040}, 120, {460, 207, 1000, 625}},
      {{0, 0, 2560, 1400}, 144, {680, 325, 1200, 750}},
      {{0, 0, 3840, 2080}, 192, {1120, 540, 1600, 1000}},
      // 175 %: 1400 × 875 device pixels.
      {{0, 0, 3840, 2100}, 168, {1220, 612, 1400, 875}},
      // A monitor left of the primary one, its taskbar on top.
      {{-1920, 40, 1920, 1040}, 96, {-1360, 310, 800, 500}},
      // A work area smaller than the window: the window fills it.
      {{0, 0, 1024, 600}, 144, {0, 0, 1024, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi in " + std::to_string(c.workArea.width) + "x" +
                 std::to_string(c.workArea.height));
    // 800 and 500 are sizes at 96 dpi; the scaling is the function's work, so a caller must not
    // pass sizes already scaled.
    EXPECT_EQ(centredWindow(c.workArea, 800, 500, c.dpi), c.window);
  }
}

// A common item dialog of the test's: it keeps what it is given, and its user either chooses
// `choice` or cancels.
class FakeFileDialog final : public IFileDialog {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    // Just these two interfaces are answered. Code that asks the dialog for IFileOpenDialog or
    // IFileSaveDialog is told there is none, so what is tested has to manage with the common
    // interface.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFileDialog)) {
      *out = static_cast<IFileDialog*>(this);
      return S_OK;
    }
    *out = nullptr;
    // COM wants the out pointer null when the interface is refused, so that a caller releasing it
    // regardless does not use a stray value.
    return E_NOINTERFACE;
  }
  // The counts are constants because the tests keep the dialog on the stack: a Release() must not
  // delete it, and its life ends with the test's scope.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Show(HWND owner) override {
    shownWith = owner;
    // The real dialog reports a user's cancelling in the same way, as a failed result holding
    // ERROR_CANCELLED, so callers have to tell it from S_OK before they ask for a result.
    return choice.empty() ? HRESULT_FROM_WIN32(ERROR_CANCELLED) : S_OK;
  }
  // Each filter is kept as "name | pattern", copied at once because the caller's array need not
  // outlive the call.
  HRESULT STDMETHODCALLTYPE SetFileTypes(UINT count, const COMDLG_FILTERSPEC* specs) override {
    for (UINT i = 0; i < count; ++i) {
      filters.push_back(narrow(specs[i].pszName) + " | " + narrow(specs[i].pszSpec));
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetFileTypeIndex(UINT) override { return S_OK; }
  // The methods returning E_NOTIMPL are those the tests do not need. Code that comes to depend on
  // one gets a failure instead of a quiet success that did nothing.
  HRESULT STDMETHODCALLTYPE GetFileTypeIndex(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Advise(IFileDialogEvents*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetOptions(FILEOPENDIALOGOPTIONS value) override {
    // Replaces the options as the real dialog does, rather than adding to them. A caller that sets
    // its flags without first reading the present ones loses FOS_NOCHANGEDIR, which the test below
    // looks for.
    options = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetOptions(FILEOPENDIALOGOPTIONS* value) override {
    *value = options;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetDefaultFolder(IShellItem*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetFolder(IShellItem* item) override {
    // GetDisplayName allocates the path, and freeing it is the caller's task; CoTaskMemFree
    // accepts the null left by a failure, in which case the folder stays empty.
    PWSTR path = nullptr;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) folder = narrow(path);
    ::CoTaskMemFree(path);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFolder(IShellItem**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCurrentSelection(IShellItem**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetFileName(LPCWSTR name) override {
    fileName = narrow(name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFileName(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTitle(LPCWSTR text) override {
    title = narrow(text);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetOkButtonLabel(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetFileNameLabel(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetResult(IShellItem** out) override {
    // Makes a shell item from the path, which works for a file that exists; the test therefore
    // writes the chosen program first. The reference goes to the caller, who has to release it.
    return ::SHCreateItemFromParsingName(widen(choice).c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(out));
  }
  HRESULT STDMETHODCALLTYPE AddPlace(IShellItem*, FDAP) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDefaultExtension(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Close(HRESULT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetClientGuid(REFGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ClearClientData() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetFilter(IShellItemFilter*) override { return E_NOTIMPL; }

  std::string choice;  // empty: the user cancels
  HWND shownWith = nullptr;
  std::vector<std::string> filters;
  FILEOPENDIALOGOPTIONS options = FOS_NOCHANGEDIR;  // what a new dialog starts with, in part
  std::string folder;
  std::string fileName;
  std::string title;

 private:
  // COM text may be null, and building a string from a null pointer is undefined, so null is read
  // as empty.
  static std::string narrow(LPCWSTR text) { return platform::win32::narrow(text ? text : L""); }
  static std::wstring widen(const std::string& text) { return platform::win32::widen(text); }
};

class WebView2FileDialog : public testsupport::SandboxTest {
 protected:
  // Shell items need COM on the thread, and file dialogs want a single-threaded apartment. The
  // destructor ends it after the test's body, when the dialogs on its stack have already gone.
  WebView2FileDialog() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~WebView2FileDialog() override { ::CoUninitialize(); }
};

TEST_F(WebView2FileDialog, TheRequestSetsUpTheDialogAndTheChoiceComesBackAsAPath) {
  const std::string folder = testsupport::u8string(work() / "浏览器");
  fs::create_directories(testsupport::u8path(folder));
  const std::string program = testsupport::u8string(testsupport::u8path(folder) / "chrome 浏览器.exe");
  testsupport::writeText(testsupport::u8path(program), "MZ");
  // A made-up handle, fit to be compared and not used as a window: the fake just notes which owner
  // it was shown with.
  const HWND owner = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x1234));

  // Choosing the browser: its folder and name, the programs' filter.
  FakeFileDialog open;
  open.choice = program;
  // The third field is the title, empty here; the filter made by programs() has to come out as
  // *.exe on Windows.
  OpenDialogRequest choose{folder, "chrome 浏览器.exe", "", {FileFilter::programs("可执行程序")}};
  DialogResult chosen = runFileDialog(open, owner, choose);
  EXPECT_TRUE(chosen.ok);
  EXPECT_EQ(chosen.path, program);
  EXPECT_EQ(open.shownWith, owner);
  EXPECT_THAT(open.filters, ElementsAre("可执行程序 | *.exe"));
  EXPECT_EQ(open.folder, folder);
  EXPECT_EQ(open.fileName, "chrome 浏览器.exe");
  EXPECT_EQ(open.title, "");
  // FOS_NOCHANGEDIR is a flag the fake starts with and the request does not mention, so finding it
  // here proves that new flags were added to the old. The masks leave other flags open.
  EXPECT_EQ(open.options & (FOS_FILEMUSTEXIST | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR),
            FOS_FILEMUSTEXIST | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
  EXPECT_EQ(open.options & FOS_OVERWRITEPROMPT, 0u);

  // Exporting: a save dialog asks before a file is saved over; its filters keep their patterns.
  FakeFileDialog save;
  OpenDialogRequest exportTo{folder,
                             "a.lumoset-profile",
                             "导出实例",
                             {{"Lumoset 实例存档", FileFilter::Kind::Pattern, "*.lumoset-profile;*.tar.zst"},
                              {"所有文件", FileFilter::Kind::Pattern, "*"}}};
  exportTo.save = true;
  // No choice was set, so the fake's user cancels. That comes back as ok being false with a text,
  // while the dialog has still been set up in full, as the checks below show.
  DialogResult cancelled = runFileDialog(save, owner, exportTo);
  EXPECT_FALSE(cancelled.ok);
  EXPECT_EQ(cancelled.error, "no file was chosen");
  EXPECT_THAT(save.filters, ElementsAre("Lumoset 实例存档 | *.lumoset-profile;*.tar.zst", "所有文件 | *"));
  EXPECT_EQ(save.title, "导出实例");
  EXPECT_EQ(save.fileName, "a.lumoset-profile");
  EXPECT_EQ(save.options & (FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM), FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM);
  // A save names a file that may not exist yet, so requiring an existing one would make exporting
  // to a new name impossible.
  EXPECT_EQ(save.options & FOS_FILEMUSTEXIST, 0u);
}

TEST(WebView2PageRules, PathsAndMessagesOfThePage) {
  // Query and fragment stay in the path, to be dropped later when the file is looked up. A missing
  // path becomes "/", also before a query, so ?x gives /?x, and text that is no address falls back
  // to "/".
  const std::pair<std::string, std::string> paths[] = {
      {"https://lumoset.localhost/", "/"},
      {"https://lumoset.localhost", "/"},
      {"https://lumoset.localhost/assets/a.js?v=1#x", "/assets/a.js?v=1#x"},
      {"https://lumoset.localhost?x", "/?x"},
      {"not an address", "/"},
  };
  for (const auto& [uri, path] : paths) EXPECT_EQ(pathOf(uri), path) << uri;

  // The inner text comes out with one level of encoding removed and is still JSON, not yet parsed.
  // The order of the keys and an additional key make no difference.
  const auto call = decodeWebMessage(R"({"channel":"lumoset","text":"{\"id\":1}"})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->channel, Channel::Call);
  EXPECT_EQ(call->text, R"({"id":1})");
  const auto log = decodeWebMessage(R"({"text":"x","channel":"lumosetLog","more":1})");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->channel, Channel::Log);
  EXPECT_FALSE(decodeWebMessage(R"(["lumoset","x"])"));
  // Channel names are compared with their case: Lumoset is not lumoset.
  EXPECT_FALSE(decodeWebMessage(R"({"channel":"Lumoset","text":"x"})"));
}

// The services of a picker the test opens: the link it was opened for, and a choice that
// ends it; what the requester was told, and whether the services were let go.
struct PickerRecord {
  // Guards the three fields below, as a reply may come from another thread than the one checking
  // them. The record is held through shared pointers, so a late reply or release still finds it.
  std::mutex mutex;
  std::vector<bool> replies;
  int closedWindows = 0;
  bool released = false;
  std::vector<bool> taken() {
    std::lock_guard lock(mutex);
    return replies;
  }
};

struct PickService {
  std::string url;
  std::function<void(bool)> finished;
  std::atomic<bool> ended{false};
  std::string Link() { return url; }
  bool Choose() {
    end(true);
    return true;
  }
  void end(bool opened) {
    // The exchange lets just the first call through. After Choose() has told true, the closing
    // window's end(false) finds the flag set and tells nothing; without a choice, closing is the
    // first call and tells false.
    if (!ended.exchange(true)) finished(opened);
  }
};

// Plays the program's window for the link picker: it offers the source pickers are opened from and
// runs their work on the test's thread.
class WebView2Picker : public ::testing::Test {
 protected:
  WebView2Picker() : logger(LogLevel::Info, lines.sink()), queueWindow(queue) {}
  ~WebView2Picker() override {
    // Every picker let go (it holds the fakes) before the source goes.
    EXPECT_TRUE(runMessagesUntil([&] {
      std::lock_guard lock(record->mutex);
      // Where no services were made there is nothing to wait for. Otherwise the current record has
      // to be released, so a test that replaces the record has to see the old one released first.
      return opened == 0 || record->released;
    }));
    // The source points at the fixture's environment, logger and queue, so it is withdrawn here,
    // before those members are destroyed.
    withdrawPickers();
  }

  void offer() {
    PickerSource source;
    source.dispatch = [this](std::function<void()> fn) { queue.push(std::move(fn)); };
    source.environment = Com<ICoreWebView2Environment>::share(&environment);
    source.logger = &logger;
    source.page = fixturePageFiles();
    source.background = Colour{27, 38, 54, 1};
    // The record is captured as it is when offer() is called. A test that puts a new record in its
    // place has to call offer() again, or replies and releases go to different records.
    source.services = [record = record, this](const std::string& url, std::function<void(bool)> finished) {
      ++opened;
      // Its destructor is how a test learns that the picker has let go of its services. The lock
      // is released at the end of the destructor's body, before the record's own pointer goes.
      struct Kept {
        std::shared_ptr<PickerRecord> record;
        PickService service;
        ~Kept() {
          std::lock_guard lock(record->mutex);
          record->released = true;
        }
      };
      auto kept = std::make_shared<Kept>();
      kept->record = record;
      kept->service.url = url;
      kept->service.finished = std::move(finished);
      // The callbacks below use this bare pointer. It stays valid because `kept`, the last member
      // of the returned services, holds the object for as long as they exist.
      PickService* service = &kept->service;
      return WindowServices{[service](Bridge& bridge) {
                              bridge.service("LinkPicker", *service)
                                  .bind("Link", &PickService::Link)
                                  .bind("Choose", &PickService::Choose);
                            },
                            [](Context) {},
                            [service, record = record] {
                              {
                                // The lock covers the count alone and is dropped before end() is
                                // called: end() leads to the requester's reply, which takes the
                                // same mutex, and locking it twice on one thread would hang.
                                std::lock_guard lock(record->mutex);
                                ++record->closedWindows;
                              }
                              service->end(false);
                            },
                            kept};
    };
    offerPickers(std::move(source));
  }

  // openPicker from another thread, as the directory claim's thread calls it, while this
  // thread runs the interface's messages; its reply goes to the record.
  bool openFromAnotherThread(const std::string& url) {
    // launch::async is needed: a deferred task would not start until get(), and the polling below
    // would never find it ready.
    std::future<bool> taken = std::async(std::launch::async, [url, record = record] {
      return openPicker(url, "", [record](bool opened) {
        std::lock_guard lock(record->mutex);
        record->replies.push_back(opened);
      });
    });
    // Polled with a zero wait while messages run. Waiting on the future directly would stop this
    // thread, and the work the picker's opening dispatches to it could not run.
    EXPECT_TRUE(runMessagesUntil([&] { return taken.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return taken.get();
  }

  // This test's picker: the Windows suite runs test programs side by side on one desktop, whose
  // pickers another test must not find.
  static HWND pickerWindow() {
    const DWORD self = ::GetCurrentProcessId();
    for (HWND window = ::FindWindowExW(nullptr, nullptr, kPickerWindowClass, nullptr); window != nullptr;
         window = ::FindWindowExW(nullptr, window, kPickerWindowClass, nullptr)) {
      DWORD process = 0;
      ::GetWindowThreadProcessId(window, &process);
      if (process == self) return window;
    }
    return nullptr;
  }
  FakeWebView& page() { return environment.controller.view; }
  static std::string call(int id, std::string_view name) {
    // The arguments are an empty array, as neither operation of the picker takes any, and the call
    // is dumped to a string of its own inside the outer message.
    return nlohmann::json{
        {"channel", "lumoset"},
        {"text", nlohmann::json{{"id", id}, {"name", name}, {"args", nlohmann::json::array()}}.dump()}}
        .dump();
  }

  // The environment comes first so that it outlives everything using it, and the queue comes
  // before the window that holds its address.
  FakeEnvironment environment;
  Lines lines;
  Logger logger;
  DispatchQueue queue{kDispatch};
  QueueWindow queueWindow;
  std::shared_ptr<PickerRecord> record = std::make_shared<PickerRecord>();
  std::atomic<int> opened{0};
};

TEST_F(WebView2Picker, OpensOnThePickRouteInAWindowOfItsOwnWhoseServicesAnswerAndTellTheChoiceOnce) {
  offer();
  const std::string url = "https://例子.测试/a b?q=\"引号\"";
  ASSERT_TRUE(openFromAnotherThread(url));
  EXPECT_EQ(opened, 1);

  // Its own top-level window, in the program's environment, with the picker's title and
  // outer size, hidden until its page has loaded; never taken for the program's window.
  const HWND window = pickerWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(environment.parent, window);
  EXPECT_EQ(::GetParent(window), nullptr);
  // Asked while the picker is open, since a lookup that took it for the program's window would
  // bring the wrong one forward.
  EXPECT_EQ(findProgramWindow(), nullptr);
  wchar_t title[64] = {};
  ::GetWindowTextW(window, title, 64);
  EXPECT_EQ(platform::win32::narrow(title), kPickerTitle);
  RECT outer{};
  ::GetWindowRect(window, &outer);
  const unsigned dpi = dpiOfWindow(window);
  // The picker's sizes are meant for 96 dpi: at 144 dpi the outer width has to be one and a half
  // times kPickerWidth, and at 96 it is the constant itself.
  EXPECT_EQ(outer.right - outer.left, static_cast<LONG>(::MulDiv(kPickerWidth, dpi, 96)));
  EXPECT_EQ(outer.bottom - outer.top, static_cast<LONG>(::MulDiv(kPickerHeight, dpi, 96)));
  EXPECT_THAT(page().navigations, ElementsAre("https://lumoset.localhost/#/pick"));
  EXPECT_FALSE(::IsWindowVisible(window));
  page().completeNavigation();
  EXPECT_TRUE(::IsWindowVisible(window));

  // Its page is served with the picker's operations, which answer.
  const auto index = page().request("https://lumoset.localhost/__lumoset/runtime.js");
  ASSERT_TRUE(index);
  // The page is offered LinkPicker alone, with the operations in the order they were bound.
  EXPECT_THAT(index->body, HasSubstr(R"({"main":{"LinkPicker":["Link","Choose"]}})"));
  page().post("https://lumoset.localhost/#/pick", call(1, "main.LinkPicker.Link"));
  ASSERT_TRUE(runMessagesUntil([&] { return !page().scripts.empty(); }));
  EXPECT_THAT(page().scripts.front(), HasSubstr(nlohmann::json{{"id", 1}, {"result", url}}.dump()));

  // The user's choice is told; the window closing after it tells nothing more.
  page().post("https://lumoset.localhost/#/pick", call(2, "main.LinkPicker.Choose"));
  // The reply is awaited before the window is closed. Otherwise the closing could come first and
  // tell false in place of the choice.
  ASSERT_TRUE(runMessagesUntil([&] { return !record->taken().empty(); }));
  ::SendMessageW(window, WM_CLOSE, 0, 0);
  // SendMessageW returns once the message has been handled, so the window has to be gone already;
  // the services are let go later, which is why messages are run again below.
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_TRUE(environment.controller.closed);
  ASSERT_TRUE(runMessagesUntil([&] {
    std::lock_guard lock(record->mutex);
    return record->released;
  }));
  EXPECT_THAT(record->taken(), ElementsAre(true));
  // The closing callback did run, and it called end(false); the single true above shows that this
  // second ending was ignored.
  EXPECT_EQ(record->closedWindows, 1);
}

TEST_F(WebView2Picker, ClosingItOrAWebViewTheRuntimeDoesNotMakeAbandonsTheLink) {
  offer();
  ASSERT_TRUE(openFromAnotherThread("https://example.com/"));
  const HWND window = pickerWindow();
  ASSERT_NE(window, nullptr);
  ::SendMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(runMessagesUntil([&] {
    std::lock_guard lock(record->mutex);
    return record->released;
  }));
  EXPECT_THAT(record->taken(), ElementsAre(false));

  // A runtime that makes no web view: the picker closes at once, with an error line.
  record = std::make_shared<PickerRecord>();
  environment.controllerResult = E_ACCESSDENIED;
  offer();
  // The opening still counts as taken although no web view can be made: the failure reaches the
  // requester as a false reply, not as a refusal to open.
  ASSERT_TRUE(openFromAnotherThread("https://example.com/"));
  ASSERT_TRUE(runMessagesUntil([&] {
    std::lock_guard lock(record->mutex);
    return record->released;
  }));
  EXPECT_EQ(pickerWindow(), nullptr);
  EXPECT_THAT(record->taken(), ElementsAre(false));
  EXPECT_THAT(lines.lines(), Contains(HasSubstr("the link picker's web view could not be made")));
}

TEST_F(WebView2Picker, NoneOpensWithoutTheProgramsWindow) {
  // Before the window offers pickers, and after it has withdrawn them.
  EXPECT_FALSE(openFromAnotherThread("https://example.com/"));
  offer();
  // The fixture's destructor withdraws once more, so withdrawing with nothing on offer has to do
  // no harm.
  withdrawPickers();
  EXPECT_FALSE(openFromAnotherThread("https://example.com/"));
  EXPECT_EQ(opened, 0);
  // A refused opening is told by the return value alone; the reply function must not be called as
  // well, or the requester would hear of one link twice.
  EXPECT_THAT(record->taken(), IsEmpty());
  EXPECT_EQ(pickerWindow(), nullptr);
}

}  // namespace
}  // namespace webview2
}  // namespace lumoset::shell
