// Link pickers on GTK: each one a WebWindow with a Host and services of its own, in the web
// process of the program's window. A picker's Host is finished on a thread of its own once the
// window has gone, and the picker deleted on the interface thread after that.
#include "shell/gtk/picker.h"

#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "shell/assets.h"
#include "shell/gtk/interface_thread.h"
#include "shell/gtk/web_window.h"
#include "shell/picker.h"
#include "shell/window_host.h"

namespace lumoset::shell {
namespace {

struct Source {
  WebKitWebView* mainView = nullptr;
  const Logger* logger = nullptr;
  Options options;
  bool automation = false;
};

Source* source = nullptr;  // read and written on the interface thread only

struct Picker {
  WindowServices services;
  std::unique_ptr<Host> host;
  std::unique_ptr<gtk::WebWindow> window;
};

// Once the window has gone: the host's tasks end (away from the interface thread, which they
// may still need), then the picker goes, after everything dispatched before.
void release(Picker* picker) {
  std::thread([picker] {
    if (!picker->host->finish(kFinishGrace)) return;  // a task that never ends keeps it all
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          delete static_cast<Picker*>(data);
          return G_SOURCE_REMOVE;
        },
        picker, nullptr);
  }).detach();
}

void open(const std::string& url, const std::string& startupId, std::function<void(bool)> reply) {
  auto* picker = new Picker;
  picker->services = source->options.pickerServices(url, std::move(reply));
  picker->host = std::make_unique<Host>(*source->logger, picker->services.bind, pageFiles(), runtimeFiles());
  picker->window = std::make_unique<gtk::WebWindow>(*picker->host, false);
  picker->window->startupId = startupId;
  picker->host->attach(*picker->window);
  picker->window->onClosed = [picker] {
    if (picker->services.onClosed) picker->services.onClosed();
    release(picker);
  };
  gtk::buildWindow(*picker->window, pickerLook(source->options.look.background), nullptr, source->mainView,
                   source->automation);
  picker->host->start(picker->services.onStartup);
}

void forget(GtkWidget*, gpointer) {
  delete source;
  source = nullptr;
}

}  // namespace

bool openPicker(std::string url, std::string startupId, std::function<void(bool opened)> reply) {
  // Taken only while the program's window is there to open it beside.
  return gtk::askInterfaceThread(
      [url = std::move(url), startupId = std::move(startupId), reply = std::move(reply)]() mutable {
        if (!source) return false;
        open(url, startupId, std::move(reply));
        return true;
      });
}

namespace gtk {

void offerPickers(WebKitWebView* mainView, const Logger& logger, const Options& options, bool automation) {
  if (!options.pickerServices) return;
  delete source;
  source = new Source{mainView, &logger, options, automation};
  g_signal_connect(mainView, "destroy", G_CALLBACK(forget), nullptr);
}

}  // namespace gtk
}  // namespace lumoset::shell
