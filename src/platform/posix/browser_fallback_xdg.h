#pragma once
// Where the default-applications files (mimeapps.list) name no installed browser, a
// freedesktop system still knows one: the applications that the desktop database associates
// with web links (what GLib's recommended applications for the type are), and on Debian the
// x-www-browser alternative.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


namespace lumoset::platform::xdg {

// The command of Debian's alternative for the system's web browser.
inline constexpr std::string_view kAlternativeName = "x-www-browser";

// The desktop ids that the desktop database associates with a MIME type: the type's list in
// the [MIME Cache] group of the mimeinfo.cache file of each applications folder, the folders
// in the order given (most important first), each list in its own order, every id once.
std::vector<std::string> associatedIds(const std::vector<std::string>& applicationDirs,
                                       std::string_view type);

// The first id associated with x-scheme-handler/http, or failing that with text/html, that
// `installed` accepts and that no [Removed Associations] group of the given mimeapps.list
// contents removes for that type.
std::optional<std::string> associatedBrowser(
    const std::vector<std::string>& applicationDirs, const std::vector<std::string>& mimeappsContents,
    const std::function<bool(const std::string& id)>& installed);

// The program that the alternative `link` names: the link followed through every symbolic
// link of that name (Debian's /usr/bin/x-www-browser -> /etc/alternatives/x-www-browser ->
// the program), stopping at the first path of another name, so that a program known by its
// name (/snap/bin/chromium, itself a link to snap) stays that name. Answered when it is an
// executable regular file whose path holds no double quote.
std::optional<std::string> alternativeBrowser(const std::string& link);

// The alternative's command as the shell finds it: the first x-www-browser in the absolute
// folders of PATH that is an executable file (on Debian /usr/bin/x-www-browser), and the
// program it names (alternativeBrowser).
std::optional<std::string> alternativeBrowserOnPath();

// Whether a default's id is a program path (the alternative) rather than a desktop id, and
// the command line that starts such a program: its path, quoted so that it stays one token.
bool isProgramPath(std::string_view id);
std::string programCommand(std::string_view path);

}  // namespace lumoset::platform::xdg
