#pragma once
// Which version of a browser last wrote a profile, as the profile records it, and comparing
// versions: a profile written by a newer browser than the one about to open it may lose data.
#include <optional>
#include <string>
#include <string_view>

namespace lumoset {

// The version recorded in the profile directory: Chromium's "Last Version" file in its
// user-data directory ("120.0.6099.224"), Firefox's LastVersion in compatibility.ini
// ("115.6.0_20231211204526/20231211204526" gives "115.6.0"). None when the profile records
// none that reads as a version.
std::optional<std::string> profileBrowserVersion(std::string_view browserType, const std::string& profileDir);

// The version a browser's --version line names: the first word of it made of digits and dots
// with at least one dot ("Chromium 120.0.6099.224 built on Debian 12.4" gives
// "120.0.6099.224", "Mozilla Firefox 115.6.0esr" gives "115.6.0").
std::optional<std::string> versionInText(std::string_view text);

// Compares dotted versions number by number, a missing number as 0: negative when a is older
// than b, 0 when they are the same version, positive when a is newer.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace lumoset
