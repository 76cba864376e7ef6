#pragma once
// Link pickers opened beside the program's window on Windows (shell/picker.h): each a
// WebWindow of its own (a top-level window of the picker's class, not the program's) with a
// Host and services of its own, and a web view made in the program's WebView2 environment, so
// that it shares the program's user data folder and browser process.
#include <functional>

#include "WebView2.h"
#include "shell/assets.h"
#include "shell/log.h"
#include "shell/shell.h"
#include "shell/webview2/com.h"

namespace lumoset::shell::webview2 {

// Where picker windows come from while the program's window is open.
struct PickerSource {
  // Runs work on the interface thread (the program's window's dispatch); drops it once that
  // window has gone.
  std::function<void(std::function<void()>)> dispatch;
  Com<ICoreWebView2Environment> environment;
  const Logger* logger = nullptr;
  EmbeddedTree page;
  Colour background;
  // The picker's services for a link (Options::pickerServices).
  std::function<WindowServices(const std::string& url, std::function<void(bool opened)> finished)> services;
};

// On the interface thread, once the program's window is made: from now on, openPicker opens
// pickers from this source. Without services, it opens none.
void offerPickers(PickerSource source);

// On the interface thread, when the program's window has gone: openPicker opens no more. The
// pickers still open stay until they close or the program ends.
void withdrawPickers();

}  // namespace lumoset::shell::webview2
