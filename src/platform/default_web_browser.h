#pragma once
// Lumoset as the desktop's default web browser: the desktop entry that opens links through the
// program's command line (its id below), whether the desktop takes it as the default browser
// now, and making it so when the user asks. Nothing here makes it the default by itself.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lumoset::platform {

// The id of the entry that opens links: "lumoset-open.desktop" on freedesktop.org desktops,
// where the entry is a file the program writes (kLinkHandlerIsFile); on Windows the name the
// program is registered under as a web browser, in registry keys the platform writes
// (registerLinkHandler). The look-up of the default browser for a new workspace passes over
// it: a workspace's browser is never Lumoset itself.
#ifdef _WIN32
inline constexpr std::string_view kLinkHandlerId = "Lumoset";
inline constexpr bool kLinkHandlerIsFile = false;
#else
inline constexpr std::string_view kLinkHandlerId = "lumoset-open.desktop";
inline constexpr bool kLinkHandlerIsFile = true;
#endif

// Whether the desktop finds an entry of that id where it looks for them ($XDG_DATA_HOME and
// $XDG_DATA_DIRS's applications/ folders; one marked Hidden counts as none). Windows: whether
// a browser of that name is registered for the user or the machine
// (Software\Clients\StartMenuInternet\<id>).
bool findsDesktopEntry(const std::string& id);

// Windows: registers the program for the current user as the web browser id. `command` is the
// program and the options that say where its data is (--data-home): a Progid "<id>URL" opens
// links with `<command> open -- <link>`, the link as one argument; the browser's
// capabilities (http, https, .htm, .html) under Software\Clients\StartMenuInternet\<id>, and
// its place among the registered applications, so that the system's default-apps settings
// offer it. Written again each time, so that a program that moved is found where it is now.
// freedesktop.org desktops: fails with ENOTSUP (the entry is a file the program writes).
Result<void> registerLinkHandler(const std::string& id, const std::vector<std::string>& command);

// Whether the desktop's default web browser is the entry id: what `xdg-settings get
// default-web-browser` answers, or where it cannot answer, whether `xdg-mime query default`
// names it for both x-scheme-handler/http and x-scheme-handler/https. Fails when neither
// program runs. Windows: whether both http and https links open with the id's Progid: the
// class the user's choice names (else the scheme's own class, Windows before 8) is that Progid,
// or opens with its command (the user's classes over the machine's; Wine's choice names the
// scheme's own class).
Result<bool> isDefaultWebBrowser(const std::string& id);

// Makes the entry id the default web browser: `xdg-settings set default-web-browser`, or
// where that fails, `xdg-mime default` for the two schemes and text/html. Fails with the
// programs' own error output when neither succeeds. Windows: since Windows 8 only the user
// can make that choice, so this opens the system's default-apps settings at the registered
// browser; where that page does not exist (Windows before 10, Wine), the user's own classes
// for http and https are made to open with the Progid's command.
Result<void> makeDefaultWebBrowser(const std::string& id);

}  // namespace lumoset::platform
