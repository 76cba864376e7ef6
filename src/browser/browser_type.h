#pragma once
// The browser type a new workspace gets from its browser path.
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

}  // namespace lumoset
