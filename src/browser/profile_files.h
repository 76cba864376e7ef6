#pragma once
// What of a browser profile is worth keeping when it moves: everything but what the browser
// makes again by itself (caches, crash reports, metrics, downloaded safe-browsing lists and
// models) and the locks that say which process holds the profile (copied, a lock would claim
// the profile for a process of another time or machine), nor what Lumoset keeps there of the
// browser's last run (its standard error).
#include <string_view>

namespace lumoset {

// The file in the profile directory that holds what the browser last started with it wrote to
// its standard error: this machine's, of that run only.
inline constexpr std::string_view kBrowserErrorLog = ".lumoset-stderr";

// Whether the file or directory at relativePath (inside the profile directory, '/' between its
// elements, no leading or trailing '/') is left out of a copy or an archive of a profile of a
// browser of that type ("chrome", "edge", "firefox"): Lumoset's own file and what the type's
// family leaves out (browser_family.h). A directory left out is left out whole.
bool leftOutOfProfileCopy(std::string_view browserType, std::string_view relativePath);

}  // namespace lumoset
