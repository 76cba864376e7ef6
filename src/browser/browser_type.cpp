#include "browser/browser_type.h"

#include <array>

#include "browser/browser_family.h"

namespace lumoset {
namespace {

constexpr std::array<BrowserName, 3> kWindowsSuffixes{{
    {"chrome.exe", "chrome"},
    {"firefox.exe", "firefox"},
    {"msedge.exe", "edge"},
}};

constexpr std::array<BrowserName, 16> kLinuxPrograms{{
    {"google-chrome", "chrome"},
    {"google-chrome-stable", "chrome"},
    {"google-chrome-beta", "chrome"},
    {"chromium", "chrome"},
    {"chromium-browser", "chrome"},
    // Other browsers of the Chromium family, which take Chrome's options.
    {"brave-browser", "chrome"},
    {"brave-browser-stable", "chrome"},
    {"brave", "chrome"},
    {"vivaldi", "chrome"},
    {"vivaldi-stable", "chrome"},
    {"opera", "chrome"},
    {"firefox", "firefox"},
    {"firefox-esr", "firefox"},
    {"microsoft-edge", "edge"},
    {"microsoft-edge-stable", "edge"},
    {"microsoft-edge-beta", "edge"},
}};

}  // namespace

std::string browserTypeFromPath(std::string_view path) {
  for (const BrowserName& rule : kWindowsSuffixes) {
    if (path.ends_with(rule.name)) return std::string(rule.type);
  }
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const BrowserName& rule : kLinuxPrograms) {
    if (last == rule.name) return std::string(rule.type);
  }
  return "";
}

bool typeDisagreesWithPath(std::string_view path, std::string_view browserType) {
  const std::string_view named = familyOf(browserTypeFromPath(path)).name;
  const std::string_view chosen = familyOf(browserType).name;
  return !named.empty() && !chosen.empty() && named != chosen;
}

std::span<const BrowserName> windowsBrowserSuffixes() { return kWindowsSuffixes; }

std::span<const BrowserName> linuxBrowserPrograms() { return kLinuxPrograms; }

}  // namespace lumoset
