#pragma once
// Automation: a browser started with its remote-debugging port open, on a port of its own
// choosing and on the loopback address only, so that a program of this machine (puppeteer,
// selenium, a script) can drive that profile.
//
// Chrome and Edge take --remote-debugging-port=0 and --remote-debugging-address=127.0.0.1 and
// write the port they chose into the file DevToolsActivePort of the profile: the port on the
// first line, the path of the browser's DevTools WebSocket on the second. Firefox takes
// --remote-debugging-port=0 (its WebDriver BiDi server, which listens on the loopback address)
// and writes WebDriverBiDiServer.json into the profile: {"ws_host":..,"ws_port":..}. Neither
// removes its file when it ends, so the file of an earlier run is removed before a start.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace lumoset {

inline constexpr char kDevToolsPortFile[] = "DevToolsActivePort";
inline constexpr char kBiDiServerFile[] = "WebDriverBiDiServer.json";

// The arguments that open the port, after the profile's own; none for a type without one.
std::vector<std::string> automationArguments(std::string_view browserType);

// The file in the profile where a browser of the type writes its port; empty for none.
std::string_view portFileName(std::string_view browserType);

// Whether a browser's argument vector (program first) opened the port.
bool startedWithAutomation(const std::vector<std::string>& arguments);

// Where a program drives the browser: {"port":..,"webSocketDebuggerUrl":..}.
struct DebugAddress {
  std::string host;  // where the port listens (not part of the record)
  int port = 0;
  std::string webSocketDebuggerUrl;
};

void to_json(nlohmann::ordered_json& out, const DebugAddress& address);

// The address that a port file's content gives, read as the type's family reads it (nullopt
// for a type without one). nullopt while the file is missing a part, as when it is being
// written.
std::optional<DebugAddress> parsePortFile(std::string_view browserType, std::string_view content);

// DevToolsActivePort (Chromium): "ws://127.0.0.1:<port>" and the path of the second line.
std::optional<DebugAddress> parseDevToolsActivePort(std::string_view content);
// WebDriverBiDiServer.json (Firefox): "ws://<ws_host>:<ws_port>/session", where a WebDriver
// BiDi client opens its session.
std::optional<DebugAddress> parseWebDriverBiDiServer(std::string_view content);

}  // namespace lumoset
