#pragma once
// The link picker: a small window on the page's picker route in which the user chooses the
// instance a link opens in. A `lumoset open` that no rule answers shows it in its own process,
// or hands the link to the program's window open in the same working directory, which shows it
// at once (platform/single_instance.h).
#include <functional>
#include <string>
#include <string_view>

#include "shell/window_look.h"

namespace lumoset::shell {

// The picker's window: its title, outer size and the page's route it opens on.
inline constexpr std::string_view kPickerTitle = "打开链接 - Lumoset";
inline constexpr int kPickerWidth = 520;
inline constexpr int kPickerHeight = 420;
inline constexpr std::string_view kPickerRoute = "/pick";

// The picker's window, on the background of the program's windows.
inline WindowLook pickerLook(Colour background) {
  return {std::string(kPickerTitle), kPickerWidth, kPickerHeight, background, std::string(kPickerRoute)};
}

// From any thread but the interface thread: opens a picker window for the link beside the
// program's window, in front with the requesting start's startup id. reply is told once, from
// any thread, whether the link was opened (false when the window was closed without a choice,
// or the program ended first). Waits for the interface thread to take the request, at most
// 2 s, and answers whether it did: false once the program's window has gone or before it was
// made (reply is then never told).
bool openPicker(std::string url, std::string startupId, std::function<void(bool opened)> reply);

}  // namespace lumoset::shell
