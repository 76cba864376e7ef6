#include "browser/launch_settings.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "browser/browser_family.h"
#include "browser/split_command.h"

namespace lumoset {
namespace {

constexpr char kBlockBegin[] = "// >>> Lumoset: proxy (written at each start; change it in Lumoset)";
constexpr char kBlockEnd[] = "// <<< Lumoset: proxy";

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

bool isHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// An absolute http(s) URL with a host, or a file URL with a path.
bool isStartPage(std::string_view url) {
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  }
  if (startsWithNoCase(url, "file:///")) return url.size() > 8 || url == "file:///";
  std::string_view rest;
  if (startsWithNoCase(url, "http://"))
    rest = url.substr(7);
  else if (startsWithNoCase(url, "https://"))
    rest = url.substr(8);
  else
    return false;
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  if (!authority.empty() && authority.front() == '[') return authority.find(']') != std::string_view::npos;
  const std::size_t colon = authority.find(':');
  const std::string_view host = authority.substr(0, colon);
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(),
                     [](char c) { return isHostCharacter(c) || static_cast<unsigned char>(c) >= 0x80 || c == '%'; });
}

// An argument that names a profile, so that it would replace the instance's own: Chromium's
// --user-data-dir and Firefox's --profile and -P, with one dash or two, alone or with "=",
// and Firefox's in any case, as Firefox reads them.
bool replacesProfile(std::string_view argument) {
  if (argument.size() < 2 || argument.front() != '-') return false;
  std::string_view name = argument.substr(argument[1] == '-' ? 2 : 1);
  name = name.substr(0, name.find('='));
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  for (const BrowserFamily& family : browserFamilies()) {
    for (const std::string_view chooser : family.profileChoosers) {
      if (lower == chooser) return true;
    }
  }
  return false;
}

std::string prefString(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string userPref(std::string_view name, std::string_view value) {
  return "user_pref(\"" + std::string(name) + "\", " + std::string(value) + ");\n";
}

// Every preference the block owns, so that one proxy never leaves another's fields behind.
std::string proxyBlock(const std::string& proxy) {
  const std::optional<ProxyAddress> address = parseProxy(proxy);
  std::string type = "5";  // Firefox's default: the system's proxy settings
  std::string http = "\"\"", httpPort = "0", socks = "\"\"", socksPort = "0", socksVersion = "5";
  std::string pac = "\"\"", remoteDns = "false";
  if (address) {
    const std::string host = prefString(address->host);
    const std::string port = std::to_string(address->port);
    if (address->scheme == "http") {
      type = "1";
      http = host;
      httpPort = port;
    } else if (address->scheme == "https") {
      // A proxy reached over TLS is only open to a proxy script.
      type = "2";
      const std::string hostPort =
          (address->host.find(':') != std::string::npos ? "[" + address->host + "]" : address->host) + ":" + port;
      pac = prefString("data:text/javascript,function FindProxyForURL(u,h){return \"HTTPS " + hostPort + "\";}");
    } else {
      type = "1";
      socks = host;
      socksPort = port;
      socksVersion = address->scheme == "socks4" ? "4" : "5";
      remoteDns = address->scheme == "socks5" ? "true" : "false";
    }
  }
  std::string block = std::string(kBlockBegin) + "\n";
  block += userPref("network.proxy.type", type);
  block += userPref("network.proxy.http", http);
  block += userPref("network.proxy.http_port", httpPort);
  block += userPref("network.proxy.ssl", http);
  block += userPref("network.proxy.ssl_port", httpPort);
  block += userPref("network.proxy.socks", socks);
  block += userPref("network.proxy.socks_port", socksPort);
  block += userPref("network.proxy.socks_version", socksVersion);
  block += userPref("network.proxy.socks_remote_dns", remoteDns);
  block += userPref("network.proxy.autoconfig_url", pac);
  block += std::string(kBlockEnd) + "\n";
  return block;
}

// The text's lines, each with its line end.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

// A line without its line end.
std::string_view bare(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

void to_json(nlohmann::json& out, const LaunchSettings& settings) {
  out = nlohmann::json{{"remark", settings.remark},
                       {"startUrls", settings.startUrls},
                       {"proxy", settings.proxy},
                       {"args", settings.args},
                       {"automation", settings.automation}};
}

void to_json(nlohmann::ordered_json& out, const LaunchSettings& settings) {
  out = nlohmann::ordered_json::object();
  out["remark"] = settings.remark;
  out["startUrls"] = settings.startUrls;
  out["proxy"] = settings.proxy;
  out["args"] = settings.args;
  out["automation"] = settings.automation;
}

void from_json(const nlohmann::json& in, LaunchSettings& settings) {
  if (!in.is_object()) throw nlohmann::json::type_error::create(302, "settings must be an object", &in);
  if (auto it = in.find("remark"); it != in.end() && !it->is_null()) it->get_to(settings.remark);
  if (auto it = in.find("startUrls"); it != in.end() && !it->is_null()) it->get_to(settings.startUrls);
  if (auto it = in.find("proxy"); it != in.end() && !it->is_null()) it->get_to(settings.proxy);
  if (auto it = in.find("args"); it != in.end() && !it->is_null()) it->get_to(settings.args);
  if (auto it = in.find("automation"); it != in.end() && !it->is_null()) {
    // get_to would take a number for a bool.
    if (!it->is_boolean()) throw nlohmann::json::type_error::create(302, "automation must be true or false", &*it);
    settings.automation = it->get<bool>();
  }
}

LaunchSettings effectiveSettings(const LaunchSettings& workspace, const LaunchSettings& instance) {
  LaunchSettings out;
  out.remark = instance.remark;
  out.startUrls = instance.startUrls.empty() ? workspace.startUrls : instance.startUrls;
  out.proxy = instance.proxy.empty() ? workspace.proxy : instance.proxy;
  out.args = instance.args.empty() ? workspace.args : instance.args;
  out.automation = instance.automation || workspace.automation;
  return out;
}

std::optional<ProxyAddress> parseProxy(std::string_view proxy) {
  ProxyAddress out;
  const std::size_t sep = proxy.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  out.scheme = std::string(proxy.substr(0, sep));
  std::transform(out.scheme.begin(), out.scheme.end(), out.scheme.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (out.scheme != "http" && out.scheme != "https" && out.scheme != "socks4" && out.scheme != "socks5") {
    return std::nullopt;
  }
  std::string_view rest = proxy.substr(sep + 3);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.find_first_of("@/?#") != std::string_view::npos) return std::nullopt;
  std::size_t colon;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return std::nullopt;
    out.host = std::string(rest.substr(1, close - 1));
    if (out.host.empty() || !std::all_of(out.host.begin(), out.host.end(), [](char c) {
          return c == ':' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        })) {
      return std::nullopt;
    }
    colon = close + 1;
  } else {
    colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    out.host = std::string(rest.substr(0, colon));
    if (out.host.empty() || !std::all_of(out.host.begin(), out.host.end(), isHostCharacter)) return std::nullopt;
  }
  const std::string_view port = rest.substr(colon + 1);
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), out.port);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || out.port < 1 || out.port > 65535) {
    return std::nullopt;
  }
  return out;
}

bool isOpenableUrl(std::string_view url) { return url == "about:blank" || isStartPage(url); }

std::string linkOfArgument(std::string_view argument) {
  if (argument.empty() || argument.front() != '/') return std::string(argument);
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || c == '/' ||
        c == '-' || c == '.' || c == '_' || c == '~') {
      url.push_back(c);
    } else {
      url.push_back('%');
      url.push_back(kHex[byte >> 4]);
      url.push_back(kHex[byte & 0xF]);
    }
  }
  return url;
}

std::optional<std::string> checkSettings(const LaunchSettings& settings) {
  for (const std::string& url : settings.startUrls) {
    if (!isStartPage(url)) return "起始页不是有效的网址（须为 http://、https:// 或 file:// 开头的完整地址）: " + url;
  }
  if (!settings.proxy.empty()) {
    const std::size_t sep = settings.proxy.find("://");
    const std::string_view authority =
        sep == std::string::npos ? std::string_view(settings.proxy) : std::string_view(settings.proxy).substr(sep + 3);
    if (authority.find('@') != std::string_view::npos) {
      return std::string("代理服务器不能包含用户名或密码：浏览器不接受命令行中的凭据");
    }
    if (!parseProxy(settings.proxy)) {
      return "代理服务器格式不正确（须为 http://、https://、socks4:// 或 socks5:// 加主机和端口，如 "
             "socks5://127.0.0.1:1080）: " +
             settings.proxy;
    }
  }
  if (std::count(settings.args.begin(), settings.args.end(), '"') % 2 != 0) {
    return std::string("启动参数中的引号不成对");
  }
  for (const std::string& argument : splitCommandLine(settings.args)) {
    if (replacesProfile(argument)) return "启动参数不能指定配置文件目录: " + argument;
  }
  return std::nullopt;
}

std::vector<std::string> settingsArguments(const LaunchSettings& settings, std::string_view browserType) {
  std::vector<std::string> arguments = splitCommandLine(settings.args);
  const BrowserFamily& family = familyOf(browserType);
  if (!settings.proxy.empty() && family.proxyPlace == ProxyPlace::Switch) {
    arguments.push_back(std::string(family.proxySwitch) + settings.proxy);
  }
  arguments.insert(arguments.end(), settings.startUrls.begin(), settings.startUrls.end());
  return arguments;
}

std::string firefoxUserJs(std::string_view current, const std::string& proxy) {
  const std::vector<std::string_view> lines = linesOf(current);
  // Every whole block goes; a begin line without its end is left as it is.
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (bare(lines[i]) == kBlockBegin) {
      std::size_t j = i + 1;
      while (j < lines.size() && bare(lines[j]) != kBlockEnd) ++j;
      if (j < lines.size()) {
        i = j;
        continue;
      }
    }
    out.append(lines[i]);
    if (out.back() != '\n') out.push_back('\n');
  }
  out += proxyBlock(proxy);
  return out;
}

bool holdsProxyBlock(std::string_view userJs) {
  bool begun = false;
  for (std::string_view line : linesOf(userJs)) {
    if (bare(line) == kBlockBegin)
      begun = true;
    else if (begun && bare(line) == kBlockEnd)
      return true;
  }
  return false;
}

}  // namespace lumoset
