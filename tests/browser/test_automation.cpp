// Automation: the arguments that open a browser's port, the port files browsers write, telling
// a browser that opened its port from its arguments, and the setting itself.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "browser/automation.h"
#include "browser/launch_settings.h"
#include "store/settings_store.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

using Args = std::vector<std::string>;

// Port 0 lets the system pick a free port, so browsers running side by side do not collide. The
// number picked is then known from the file the browser writes, which is why each kind that opens
// a port also has a port file name.
TEST(Automation, EachBrowserKindOpensItsPortOnAPortOfItsChoosing) {
  EXPECT_EQ(automationArguments("chrome"), (Args{"--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1"}));
  EXPECT_EQ(automationArguments("edge"), (Args{"--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1"}));
  EXPECT_EQ(automationArguments("firefox"), Args{"--remote-debugging-port=0"});
  // A kind with no automation gives an empty list rather than an error, and likewise an empty file
  // name below.
  EXPECT_EQ(automationArguments("safari"), Args{});
  EXPECT_EQ(portFileName("chrome"), "DevToolsActivePort");
  EXPECT_EQ(portFileName("edge"), "DevToolsActivePort");
  EXPECT_EQ(portFileName("firefox"), "WebDriverBiDiServer.json");
  EXPECT_EQ(portFileName(""), "");
}

// One row: `type` and `content` go into parsePortFile, the rest is what must come out. A row with
// port 0 expects a refusal, and its url and host are then not compared.
struct PortFile {
  const char* name;
  const char* type;
  std::string content;
  int port;  // 0: no address
  std::string url;
  // Last and with a default, so that a row names a host only when it differs, as the IPv6 one
  // does.
  std::string host = "127.0.0.1";
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PortFile. Without it a failing row would be shown as raw bytes.
void PrintTo(const PortFile& c, std::ostream* os) { *os << c.name; }

class PortFiles : public ::testing::TestWithParam<PortFile> {};

TEST_P(PortFiles, GiveTheAddressOnlyWhenWhole) {
  const PortFile& c = GetParam();
  const std::optional<DebugAddress> address = parsePortFile(c.type, c.content);
  if (c.port == 0) {
    // The streamed text is evaluated only when the check fails, that is when there is an address,
    // so the dereference never meets an empty optional.
    EXPECT_FALSE(address.has_value()) << address->webSocketDebuggerUrl;
    return;
  }
  // ASSERT, not EXPECT: the lines below dereference the optional and must not run when it is
  // empty.
  ASSERT_TRUE(address.has_value());
  EXPECT_EQ(address->port, c.port);
  EXPECT_EQ(address->webSocketDebuggerUrl, c.url);
  EXPECT_EQ(address->host, c.host);
  // An ordered_json keeps the order in which keys were added, so this pins the exact text: port
  // first, then the URL, and no host. The URL is pasted in unescaped, so a row's url may hold no
  // quote or backslash.
  EXPECT_EQ(nlohmann::ordered_json(*address).dump(),
            R"({"port":)" + std::to_string(c.port) + R"(,"webSocketDebuggerUrl":")" + c.url + R"("})");
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. A half-written file has to be refused: "92" may be the start of "9222", and read
// too early it would give a wrong port. 65536 is one above the highest port.
INSTANTIATE_TEST_SUITE_P(
    Files, PortFiles,
    ::testing::Values(
        // As Chromium 156 writes it: no line end after the path.
        PortFile{"Chromium", "chrome", "33963\n/devtools/browser/326535f9-716e-4a44", 33963,
                 "ws://127.0.0.1:33963/devtools/browser/326535f9-716e-4a44"},
        PortFile{"ChromiumLineEnd", "edge", "9222\n/devtools/browser/x\n", 9222,
                 "ws://127.0.0.1:9222/devtools/browser/x"},
        PortFile{"ChromiumPortOnly", "chrome", "9222\n", 0, ""},
        PortFile{"ChromiumBeingWritten", "chrome", "92", 0, ""}, PortFile{"ChromiumEmpty", "chrome", "", 0, ""},
        PortFile{"ChromiumPortZero", "chrome", "0\n/devtools/browser/x", 0, ""},
        PortFile{"ChromiumPortTooBig", "chrome", "65536\n/devtools/browser/x", 0, ""},
        PortFile{"ChromiumPortNotANumber", "chrome", "92a\n/devtools/browser/x", 0, ""},
        PortFile{"ChromiumRelativePath", "chrome", "9222\ndevtools", 0, ""},
        // As firefox-esr 153 writes it.
        PortFile{"Firefox", "firefox", "{\n  \"ws_host\": \"127.0.0.1\",\n  \"ws_port\": 38111\n}", 38111,
                 "ws://127.0.0.1:38111/session"},
        PortFile{"FirefoxIpv6", "firefox", R"({"ws_host":"::1","ws_port":4444})", 4444, "ws://[::1]:4444/session",
                 "::1"},
        PortFile{"FirefoxBeingWritten", "firefox", "{\n  \"ws_host\": \"127.0.0.1\",", 0, ""},
        PortFile{"FirefoxNoPort", "firefox", R"({"ws_host":"127.0.0.1"})", 0, ""},
        PortFile{"FirefoxPortAsText", "firefox", R"({"ws_host":"127.0.0.1","ws_port":"4444"})", 0, ""},
        PortFile{"FirefoxEmptyHost", "firefox", R"({"ws_host":"","ws_port":4444})", 0, ""},
        PortFile{"FirefoxPortOutOfRange", "firefox", R"({"ws_host":"127.0.0.1","ws_port":70000})", 0, ""},
        PortFile{"ChromiumFileForFirefox", "firefox", "9222\n/devtools/browser/x", 0, ""},
        PortFile{"UnknownKind", "opera", "9222\n/devtools/browser/x", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Automation, ABrowserOpenedItsPortWhenItsArgumentsSaySo) {
  struct Case {
    Args arguments;
    bool opened;
  };
  // The flag must match as a whole word: "--remote-debugging-portal=1" merely begins like it, and
  // in "/x--remote-debugging-port=1" no blank comes before it, so it belongs to the path. A flag
  // without a value still counts. The empty list checks that a missing program name is coped with.
  const Case cases[] = {
      {{"/usr/lib/chromium/chromium", "--user-data-dir=/p", "--remote-debugging-port=0"}, true},
      {{"firefox-esr", "--profile", "/p", "--remote-debugging-port", "0"}, true},
      {{"firefox-esr", "--remote-debugging-port"}, true},
      {{"chromium", "--user-data-dir=/p"}, false},
      {{"chromium", "--remote-debugging-pipe"}, false},
      {{"chromium", "--remote-debugging-portal=1"}, false},
      // The program's own name is no argument.
      {{"--remote-debugging-port=0"}, false},
      // Chromium's process title: the arguments as one blank-separated text.
      {{"/usr/lib/chromium/chromium --user-data-dir=/p --remote-debugging-port=0 https://a/"}, true},
      {{"/usr/lib/chromium/chromium --user-data-dir=/p --remote-debugging-portal=1"}, false},
      {{"/usr/lib/chromium/chromium --user-data-dir=/x--remote-debugging-port=1"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(startedWithAutomation(c.arguments), c.opened) << ::testing::PrintToString(c.arguments);
  }
}

TEST(Automation, TheSettingIsOffByDefaultAndAnInstanceOrItsWorkspaceTurnsItOn) {
  EXPECT_FALSE(LaunchSettings{}.automation);
  EXPECT_FALSE(nlohmann::json::parse("{}").get<LaunchSettings>().automation);
  // An explicit null reads like a missing key, while a value of another type throws instead of
  // being converted, so neither 1 nor "true" turns the setting on.
  EXPECT_FALSE(nlohmann::json::parse(R"({"automation":null})").get<LaunchSettings>().automation);
  EXPECT_TRUE(nlohmann::json::parse(R"({"automation":true})").get<LaunchSettings>().automation);
  EXPECT_THROW(nlohmann::json::parse(R"({"automation":1})").get<LaunchSettings>(), nlohmann::json::type_error);
  EXPECT_THROW(nlohmann::json::parse(R"({"automation":"true"})").get<LaunchSettings>(), nlohmann::json::type_error);

  LaunchSettings on;
  on.automation = true;
  EXPECT_EQ(nlohmann::json(on)["automation"], true);
  // Either side is enough, whichever comes first, so an instance's false does not undo its
  // workspace's true.
  EXPECT_TRUE(effectiveSettings(on, {}).automation);
  EXPECT_TRUE(effectiveSettings({}, on).automation);
  EXPECT_FALSE(effectiveSettings({}, {}).automation);
}

TEST(Automation, TheSettingIsKeptInTheSettingsFileAndReadForEachInstance) {
  testsupport::Sandbox sandbox;
  const std::string dir = (sandbox.work() / "team").string();
  std::filesystem::create_directories(dir);
  EXPECT_FALSE(instanceSettings(dir, "a")->automation) << "no settings file: off";

  // The callback edits the settings in place and returns true; the file read below then holds the
  // change.
  ASSERT_TRUE(changeSettings(dir, [](SettingsFile& file) {
                file.instances["a"].automation = true;
                return true;
              }).ok());
  // Read as plain JSON, not through instanceSettings, so that a writer and a reader sharing the
  // same mistake would not pass.
  const nlohmann::json written =
      nlohmann::json::parse(testsupport::readText(std::filesystem::path(dir) / "settings.json"));
  // The workspace's value was never set, yet it is written out as false rather than left out.
  EXPECT_EQ(written["workspace"]["automation"], false);
  EXPECT_EQ(written["instances"]["a"]["automation"], true);
  EXPECT_TRUE(instanceSettings(dir, "a")->automation);
  EXPECT_FALSE(instanceSettings(dir, "b")->automation);

  ASSERT_TRUE(changeSettings(dir, [](SettingsFile& file) {
                file.workspace.automation = true;
                return true;
              }).ok());
  // "b" has no entry of its own, so this true can only come from the workspace.
  EXPECT_TRUE(instanceSettings(dir, "b")->automation);

  // This is valid JSON with a text where a boolean belongs. The read must fail rather than fall
  // back to off, and it must see a file changed behind the store's back.
  testsupport::writeText(std::filesystem::path(dir) / "settings.json", R"({"instances":{"a":{"automation":"yes"}}})");
  EXPECT_FALSE(instanceSettings(dir, "a").ok());
}

}  // namespace
}  // namespace lumoset
