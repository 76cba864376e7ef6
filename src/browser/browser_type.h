#pragma once
// The browser type a new workspace gets from its browser path, and whether a path and a type
// disagree about the family of options the program takes.
#include <span>
#include <string>
#include <string_view>

namespace lumoset {

// "chrome", "firefox" or "edge", or "" when nothing matches. First the Windows file names by
// their last bytes, in this order and case-sensitively, regardless of separators:
// "chrome.exe", "firefox.exe", "msedge.exe" (so mychrome.exe is chrome, Chrome.exe nothing).
// Then the Linux program names, compared with the whole last path element:
// google-chrome, google-chrome-stable, google-chrome-beta, chromium, chromium-browser, and of
// the Chromium family brave-browser, brave-browser-stable, brave, vivaldi, vivaldi-stable,
// opera (chromium as a snap is /snap/bin/chromium);
// firefox, firefox-esr; microsoft-edge, microsoft-edge-stable, microsoft-edge-beta.
std::string browserTypeFromPath(std::string_view path);

// Whether the program at path is a browser of the other family than the type's: its name names
// a known browser (browserTypeFromPath) whose family (browser_family.h) is not the type's. Such a program would
// take the profile's option for one of its own, or for a page, and open the user's own profile.
// An unknown name (a wrapper script) disagrees with nothing, nor do chrome and edge, whose
// programs take the same options.
bool typeDisagreesWithPath(std::string_view path, std::string_view browserType);

// The names the type comes from, in the order browserTypeFromPath tries them, for the page to
// tell the same (the build writes them into the page's generated browserNames.js).
struct BrowserName {
  std::string_view name;
  std::string_view type;
};
std::span<const BrowserName> windowsBrowserSuffixes();
std::span<const BrowserName> linuxBrowserPrograms();

}  // namespace lumoset
