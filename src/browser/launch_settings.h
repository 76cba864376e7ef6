#pragma once
// Launch settings: how a browser opens for an instance, set per instance and per workspace
// (the workspace's values are the defaults of its instances).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace lumoset {

struct LaunchSettings {
  std::string remark;                  // "remark": a note for the user (instances only)
  std::vector<std::string> startUrls;  // "startUrls": pages opened when the browser starts
  std::string proxy;                   // "proxy": scheme://host:port, or "" for none
  std::string args;                    // "args": extra arguments, one text as typed
  // "automation": the browser opens its remote-debugging port on the loopback address
  // (automation.h), so that any program of this machine can drive the profile.
  bool automation = false;

  bool operator==(const LaunchSettings&) const = default;
  // Nothing set at all.
  bool empty() const { return remark.empty() && startUrls.empty() && proxy.empty() && args.empty() && !automation; }
};

void to_json(nlohmann::json& out, const LaunchSettings& settings);
// The record with its members in the order the page knows them: remark, startUrls, proxy, args,
// automation.
void to_json(nlohmann::ordered_json& out, const LaunchSettings& settings);
// Missing members keep their defaults; a member of the wrong type throws nlohmann's
// type_error, which the caller turns into its answer.
void from_json(const nlohmann::json& in, LaunchSettings& settings);

// What an instance starts with: each of its own values where set (a text or list that is not
// empty, automation on), otherwise the workspace's.
LaunchSettings effectiveSettings(const LaunchSettings& workspace, const LaunchSettings& instance);

// Whether url is a link Lumoset hands to a browser: an absolute http or https URL with a
// host, a file URL, or about:blank, holding no blank and no control character. Such a text
// begins with its scheme, so no browser takes it for an option.
bool isOpenableUrl(std::string_view url);

// A link as the desktop may hand it over: an absolute local path (as some desktops pass a file
// for a handler of text/html) becomes its file:// URL, every byte but letters, digits, '/',
// '-', '.', '_' and '~' percent-escaped; anything else stays as it is.
std::string linkOfArgument(std::string_view argument);

// Why settings cannot be saved, as the message the user reads; nullopt when they are sound.
// Checks every start page, the proxy and the arguments.
std::optional<std::string> checkSettings(const LaunchSettings& settings);

struct ProxyAddress {
  std::string scheme;  // http, https, socks4 or socks5
  std::string host;    // a name, an IPv4 address, or an IPv6 address without its brackets
  int port = 0;
};

// The proxy as the settings hold it, when it is one of the forms browsers take.
std::optional<ProxyAddress> parseProxy(std::string_view proxy);

// The arguments after the profile's own: the extra arguments, then the proxy (Chrome and
// Edge take it as --proxy-server; Firefox reads it from user.js), then the start pages.
std::vector<std::string> settingsArguments(const LaunchSettings& settings, std::string_view browserType);

// Firefox's user.js with Lumoset's proxy block in place of any earlier one, every other line
// as it was. Without a proxy the block sets Firefox's default (use the system's settings)
// back, since Firefox keeps in prefs.js what user.js once set.
std::string firefoxUserJs(std::string_view current, const std::string& proxy);

// Whether user.js holds Lumoset's proxy block: once it has, the block stays, so that a proxy
// taken away is set back in Firefox's own preferences.
bool holdsProxyBlock(std::string_view userJs);

}  // namespace lumoset
