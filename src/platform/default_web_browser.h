#pragma once
// Lumoset as the desktop's default web browser: the desktop entry that opens links through the
// program's command line (its id below), whether the desktop takes it as the default browser
// now, and making it so when the user asks. Nothing here makes it the default by itself.
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumoset::platform {

// The id of the entry that opens links: "lumoset-open.desktop" on freedesktop.org desktops.
// The look-up of the default browser for a new workspace passes over it: a workspace's
// browser is never Lumoset itself.
inline constexpr std::string_view kLinkHandlerId = "lumoset-open.desktop";

// Whether the desktop finds an entry of that id where it looks for them ($XDG_DATA_HOME and
// $XDG_DATA_DIRS's applications/ folders); one marked Hidden counts as none.
bool findsDesktopEntry(const std::string& id);

// Whether the desktop's default web browser is the entry id: what `xdg-settings get
// default-web-browser` answers, or where it cannot answer, whether `xdg-mime query default`
// names it for both x-scheme-handler/http and x-scheme-handler/https. Fails when neither
// program runs.
Result<bool> isDefaultWebBrowser(const std::string& id);

// Makes the entry id the default web browser: `xdg-settings set default-web-browser`, or
// where that fails, `xdg-mime default` for the two schemes and text/html. Fails with the
// programs' own error output when neither succeeds.
Result<void> makeDefaultWebBrowser(const std::string& id);

}  // namespace lumoset::platform
