// Link pickers on Windows: each one a WebWindow with a Host and services of its own, its web
// view made in the program's environment. A picker's Host is finished on a thread of its own
// once the window has gone, and the picker deleted on the interface thread after that.
#include "shell/webview2/picker.h"

#include <windows.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/win32/support.h"
#include "shell/picker.h"
#include "shell/webview2/web_window.h"
#include "shell/window_host.h"

namespace lumoset::shell {
namespace {

using webview2::PickerSource;
using webview2::WebWindow;

// The source, read from any thread under the mutex; set and cleared on the interface thread.
// Never destroyed: a picker's release may still look at it while the process ends.
struct Offer {
  std::mutex mutex;
  std::unique_ptr<PickerSource> source;
};

Offer& offer() {
  static Offer* const offered = new Offer;
  return *offered;
}

struct Picker {
  WindowServices services;
  std::unique_ptr<Host> host;
  std::unique_ptr<WebWindow> window;
};

// Once the window has gone: the host's tasks end (away from the interface thread, which they
// may still need), then the picker goes on the interface thread, after everything dispatched
// before. Once the program's window has gone too, it is left to the end of the process.
void release(Picker* picker) {
  std::thread([picker] {
    if (!picker->host->finish(kFinishGrace)) return;  // a task that never ends keeps it all
    std::lock_guard lock(offer().mutex);
    if (offer().source) offer().source->dispatch([picker] { delete picker; });
  }).detach();
}

// On the interface thread: the picker's window, hidden until its page has loaded, and its web
// view in the program's environment. A window or web view that cannot be made closes the
// picker at once, which tells the requester that nothing was opened.
void open(const PickerSource& from, const std::string& url, std::function<void(bool)> reply) {
  auto* picker = new Picker;
  picker->services = from.services(url, std::move(reply));
  picker->host = std::make_unique<Host>(*from.logger, picker->services.bind, from.page, runtimeFiles());
  picker->window = std::make_unique<WebWindow>(*picker->host, false);
  picker->host->attach(*picker->window);
  // The services get the context first: a picker closed at once finishes a started host.
  picker->host->start(picker->services.onStartup);
  const auto closed = [picker] {
    if (picker->services.onClosed) picker->services.onClosed();
    release(picker);
  };

  const WindowLook look = pickerLook(from.background);
  if (const std::optional<std::string> error = picker->window->create(look)) {
    from.logger->error("the link picker's window could not be made: " + *error);
    closed();
    return;
  }
  picker->window->onClosed = closed;
  const Logger* logger = from.logger;
  const auto failed = [picker, logger](HRESULT result) {
    logger->error("the link picker's web view could not be made: " +
                  platform::win32::messageOf(static_cast<unsigned long>(result)));
    picker->window->close();
  };
  const HRESULT asked = picker->window->webView().create(from.environment.get(), picker->window->handle(),
                                                         look.background, look.route, failed);
  // The picker is released on its own once closed; until then it is the interface thread's.
  if (FAILED(asked) && picker->window->handle() != nullptr) failed(asked);
}

}  // namespace

bool openPicker(std::string url, std::string, std::function<void(bool opened)> reply) {
  // Windows has no startup-notification id: the requester let this process take the
  // foreground, and the picker's window takes it when it shows.
  auto taken = std::make_shared<std::promise<bool>>();
  std::future<bool> answer = taken->get_future();
  {
    std::lock_guard lock(offer().mutex);
    if (!offer().source) return false;
    offer().source->dispatch([taken, url = std::move(url), reply = std::move(reply)]() mutable {
      PickerSource from;
      {
        std::lock_guard lock(offer().mutex);
        if (!offer().source) {
          taken->set_value(false);
          return;
        }
        from = *offer().source;
      }
      open(from, url, std::move(reply));
      taken->set_value(true);
    });
  }
  // Work the program's window drops (it has gone) breaks the promise: not taken.
  if (answer.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return false;
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return false;
  }
}

namespace webview2 {

void offerPickers(PickerSource source) {
  std::lock_guard lock(offer().mutex);
  if (source.services && source.dispatch && source.environment && source.logger) {
    offer().source = std::make_unique<PickerSource>(std::move(source));
  } else {
    offer().source.reset();
  }
}

void withdrawPickers() {
  std::unique_ptr<PickerSource> gone;
  {
    std::lock_guard lock(offer().mutex);
    gone = std::move(offer().source);
  }
}

}  // namespace webview2
}  // namespace lumoset::shell
