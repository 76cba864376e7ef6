#include "browser/browser_type.h"

#include <array>

namespace lumoset {
namespace {

struct Rule {
  std::string_view name;
  std::string_view type;
};

constexpr std::array<Rule, 3> kWindowsSuffixes{{
    {"chrome.exe", "chrome"},
    {"firefox.exe", "firefox"},
    {"msedge.exe", "edge"},
}};

constexpr std::array<Rule, 17> kLinuxPrograms{{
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
  for (const Rule& rule : kWindowsSuffixes) {
    if (path.ends_with(rule.name)) return std::string(rule.type);
  }
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const Rule& rule : kLinuxPrograms) {
    if (last == rule.name) return std::string(rule.type);
  }
  return "";
}

}  // namespace lumoset
