#pragma once
// What the window shell does the same whatever the toolkit: the page served from memory under
// the home address, the rule that keeps the web view home, calls from the page handed to the
// bridge and their answers settled in the page (every answer queued by then with one script),
// the page log, showing the window once the page has loaded, the start-up gate, and how the
// program ends on a signal or when the window closes.
//
// A toolkit gives a Window (GTK + WebKitGTK in gtk/, WebView2 in webview2/) and tells the Host
// about its events; the Host is the services' shell context.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "service/shell_context.h"
#include "shell/assets.h"
#include "shell/bridge.h"
#include "shell/log.h"
#include "shell/repeater.h"

namespace lumoset::shell {

// One toolkit's window with its web view.
class Window {
 public:
  virtual ~Window() = default;

  // On the interface thread.
  virtual void show() = 0;  // shows the window, centred
  virtual void evaluateScript(const std::string& script) = 0;
  virtual void quit() = 0;    // ends the event loop (the main window's; another's does nothing)
  virtual void close() = 0;   // closes the window, as its close button would
  virtual void reload() = 0;  // loads the page again, in a new page process where the last ended

  // From any thread: runs fn on the interface thread soon, at the priority of an event from
  // outside (ahead of redraws).
  virtual void dispatch(std::function<void()> fn) = 0;

  // From a task: shows the native open-file dialog modal to the window and returns at once;
  // done gets the result, exactly once, on any thread, when the dialog closes.
  virtual void openFileDialog(const OpenDialogRequest& request, std::function<void(DialogResult)> done) = 0;

  // The page's home address in this toolkit's web view (kHome unless it serves the page
  // elsewhere); the Host takes it when the window is attached.
  virtual std::string_view home() const;
};

// The page's home: the embedded page is served here, and the web view goes nowhere else.
// WebKitGTK serves it through a scheme of its own; WebView2 has none and serves it under a
// host name that never resolves (webview2/web_view.h).
inline constexpr std::string_view kHome = "lumoset://localhost/";

// The address is the home address (which ends in "/") or below it.
bool isHome(std::string_view uri, std::string_view home = kHome);

// Answers on their way to the page, in the order their operations finished. The first answer
// after a settle asks for one dispatch to the interface thread; the script taken there settles
// every answer queued by then.
class AnswerQueue {
 public:
  // Queues the answer; true when the caller must schedule a dispatch that takes the script.
  // After close(), answers are dropped.
  bool push(std::string_view answer);
  // Queues an event with its data (a JSON text) after the answers queued so far; as push.
  bool pushEvent(std::string_view event, std::string_view data);
  // The script that settles every queued answer, and the queue empty again; none once closed.
  std::optional<std::string> takeScript();
  void close();

 private:
  std::mutex mutex_;
  bool append(std::string_view piece);

  std::string settles_;  // "i.settle(<answer>);" for each answer, "i.emit(..);" for each event
  bool scheduled_ = false;
  bool closed_ = false;
};

// The two ways the page posts to the native side: calls ("lumoset") and page-log lines
// ("lumosetLog").
enum class Channel { Call, Log };

// What the user reads when the program is told to quit.
inline constexpr std::string_view kInterruptedText = "\nCtrl+C detected. Shutting down...\n";

// The text of a dialog that cannot be shown or waited for any more.
inline constexpr std::string_view kWindowClosedText = "the window has closed";

class Host final : public Shell {
 public:
  // Writes text for the user (standard error by default).
  using Console = std::function<void(std::string_view text)>;

  // Binds the services (bind), then serves the page with the bound operations' table.
  Host(const Logger& logger, const std::function<void(Bridge&)>& bind, EmbeddedTree page, EmbeddedTree runtime,
       Console console = writeStderr);
  ~Host() override;

  // The window this host drives, and its home; set before anything else happens.
  void attach(Window& window);

  // Hands the services this host as their context, on a task of its own; calls wait for it.
  void start(std::function<void(Context)> onStartup);

  // ---- events of the window, on the interface thread ----

  // The answer to a request of the page's scheme: the embedded page for the home address, 404
  // for any other.
  Response serve(std::string_view uri, std::string_view path) const;
  // Whether the web view may go to the address (the page's own navigation or a new window).
  bool allowsNavigation(std::string_view uri) const { return isHome(uri, home_); }
  // A message the page posted; ignored once the window has closed.
  void receive(Channel channel, std::string text);
  // The first navigation has completed, whether it loaded or failed: the window shows (once).
  void pageLoaded();
  // The web view's page process ended (crashed, ...): an error line, the window shows, and the
  // page is loaded again in a new process, at most kPageReloads times a minute (a page that
  // keeps failing is left as it is) and never once the window is closing.
  void pageProcessEnded(std::string_view why);
  static constexpr std::size_t kPageReloads = 3;
  // The program was told to quit (SIGINT, SIGTERM): the message once, and the loop ends.
  void interrupted();
  // The window was closed: the loop ends; nothing is sent to the page any more.
  void windowClosed();

  // After the loop has ended: takes no more calls, answers a dialog still awaited as closed,
  // lets the running tasks finish for at most `grace`, and ends the task pool's threads. True
  // when every task finished.
  bool finish(std::chrono::milliseconds grace);

  // ---- the services' shell context ----
  void log(LogLevel level, std::string_view message) override;
  DialogResult openFileDialog(const OpenDialogRequest& request) override;
  void emit(std::string_view event, std::string_view data) override;
  void repeat(std::chrono::milliseconds interval, std::function<void()> job) override;
  void closeWindow() override;

 private:
  void deliver(std::string_view answer);
  void schedule();
  void quitOnce();

  struct Shared;  // what outlives the host for a dialog answered late

  const Logger& logger_;
  Console console_;
  Window* window_ = nullptr;
  std::string home_{kHome};
  std::shared_ptr<Shared> shared_;

  AnswerQueue answers_;
  std::atomic<bool> closed_ = false;  // the page is gone: messages are dropped

  // Interface thread only.
  bool shown_ = false;
  bool quitting_ = false;
  std::deque<std::chrono::steady_clock::time_point> reloads_;  // within the last minute

  // Ends before the tasks: its jobs may call into the services too.
  Repeater repeater_;
  // Last, so that it goes first: its tasks use everything above.
  Bridge bridge_;
  std::unique_ptr<PageServer> server_;
};

}  // namespace lumoset::shell
