#pragma once
// The parts of the default browser's look-up on a freedesktop system that stand on their own:
// where the default-applications files (mimeapps.list) name no installed browser, the system
// still knows one, from the applications that the desktop database associates with web links
// (mimeinfo.cache) and, on Debian, from the x-www-browser alternative.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumoset::platform::xdg {

// The desktop ids that the desktop database associates with a MIME type: the type's list in
// the [MIME Cache] group of the mimeinfo.cache file of each applications folder, the folders
// in the order given (most important first), each list in its own order, every id once.
std::vector<std::string> associatedIds(const std::vector<std::string>& applicationDirs, std::string_view type);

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

// Whether an applications folder ($XDG_DATA_HOME's, then $XDG_DATA_DIRS's) holds a readable
// desktop entry of that id that is not Hidden.
bool desktopEntryInstalled(const std::string& id);

}  // namespace lumoset::platform::xdg
