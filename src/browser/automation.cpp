#include "browser/automation.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "browser/browser_family.h"
#include "browser/launch_settings.h"

namespace lumoset {
namespace {

constexpr std::string_view kPortSwitch = "--remote-debugging-port";

std::optional<int> parsePort(std::string_view text) {
  int port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

std::vector<std::string> automationArguments(std::string_view browserType) {
  const std::span<const std::string_view> arguments = familyOf(browserType).automationArguments;
  return {arguments.begin(), arguments.end()};
}

std::string_view portFileName(std::string_view browserType) { return familyOf(browserType).portFile; }

bool startedWithAutomation(const std::vector<std::string>& arguments) {
  // Chromium may write its arguments back as one blank-separated text (its process title).
  if (arguments.size() == 1 && arguments.front().find(' ') != std::string::npos) {
    const std::string title = arguments.front() + " ";
    return title.find(" " + std::string(kPortSwitch) + "=") != std::string::npos ||
           title.find(" " + std::string(kPortSwitch) + " ") != std::string::npos;
  }
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == kPortSwitch || (argument.starts_with(kPortSwitch) && argument[kPortSwitch.size()] == '=')) {
      return true;
    }
  }
  return false;
}

void to_json(nlohmann::ordered_json& out, const DebugAddress& address) {
  out = nlohmann::ordered_json::object();
  out["port"] = address.port;
  out["webSocketDebuggerUrl"] = address.webSocketDebuggerUrl;
}

std::optional<DebugAddress> parsePortFile(std::string_view browserType, std::string_view content) {
  const BrowserFamily& family = familyOf(browserType);
  if (family.parsePortFile == nullptr) return std::nullopt;
  return family.parsePortFile(content);
}

std::optional<DebugAddress> parseDevToolsActivePort(std::string_view content) {
  // "<port>\n/devtools/browser/<id>", the second line ended or not.
  const std::size_t end = content.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::optional<int> port = parsePort(content.substr(0, end));
  std::string_view path = content.substr(end + 1);
  if (const std::size_t next = path.find('\n'); next != std::string_view::npos) path = path.substr(0, next);
  if (!port || !path.starts_with("/")) return std::nullopt;
  DebugAddress address;
  address.host = "127.0.0.1";
  address.port = *port;
  address.webSocketDebuggerUrl = "ws://127.0.0.1:" + std::to_string(*port) + std::string(path);
  return address;
}

std::optional<DebugAddress> parseWebDriverBiDiServer(std::string_view content) {
  const nlohmann::json record = nlohmann::json::parse(content, nullptr, false);
  if (!record.is_object()) return std::nullopt;
  const auto host = record.find("ws_host");
  const auto port = record.find("ws_port");
  if (host == record.end() || !host->is_string() || host->get<std::string>().empty() || port == record.end() ||
      !port->is_number_integer()) {
    return std::nullopt;
  }
  const long long number = port->get<long long>();
  if (number < 1 || number > 65535) return std::nullopt;
  DebugAddress address;
  address.host = host->get<std::string>();
  address.port = static_cast<int>(number);
  const bool ipv6 = address.host.find(':') != std::string::npos;
  address.webSocketDebuggerUrl =
      "ws://" + (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port) + "/session";
  return address;
}

}  // namespace lumoset
