// Launch settings: which values an instance starts with, what is refused, the arguments they
// add, and Firefox's user.js proxy block.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "browser/launch_settings.h"

namespace lumoset {
namespace {

using Args = std::vector<std::string>;

TEST(LaunchSettings, AnInstanceValueWinsWhereSetAndTheWorkspaceFillsTheRest) {
  LaunchSettings workspace{"", {"https://w.example/"}, "http://10.0.0.1:3128", "--lang=de"};
  LaunchSettings own{"mine", {}, "socks5://127.0.0.1:1080", ""};
  const LaunchSettings effective = effectiveSettings(workspace, own);
  EXPECT_EQ(effective.remark, "mine");
  EXPECT_EQ(effective.startUrls, Args{"https://w.example/"});
  EXPECT_EQ(effective.proxy, "socks5://127.0.0.1:1080");
  EXPECT_EQ(effective.args, "--lang=de");
  // With nothing set on either side the page list is simply empty; no default page is put in.
  EXPECT_EQ(effectiveSettings({}, {}).startUrls, Args{});
}

// A null startUrls and an absent args both read as empty, but a value of the wrong JSON type
// throws instead of passing for unset.
TEST(LaunchSettings, TheRecordReadsMissingAndNullMembersAsUnset) {
  const auto read =
      nlohmann::json::parse(R"({"remark":"r","startUrls":null,"proxy":"http://h:1"})").get<LaunchSettings>();
  EXPECT_EQ(read.remark, "r");
  EXPECT_TRUE(read.startUrls.empty());
  EXPECT_EQ(read.proxy, "http://h:1");
  EXPECT_EQ(read.args, "");
  // Members that were missing are written out with their defaults. The keys are in alphabetical
  // order because nlohmann::json keeps its objects sorted by default, so a new member changes this
  // text at its sorted place.
  EXPECT_EQ(nlohmann::json(read).dump(),
            R"({"args":"","automation":false,"proxy":"http://h:1","remark":"r","startUrls":[]})");
  // A lone string is not taken as a list of one page, and the record itself has to be an object.
  EXPECT_THROW(nlohmann::json::parse(R"({"startUrls":"one"})").get<LaunchSettings>(), nlohmann::json::type_error);
  EXPECT_THROW(nlohmann::json::parse(R"([1])").get<LaunchSettings>(), nlohmann::json::type_error);
}

TEST(LaunchSettings, ProxiesOfTheFourFormsAreTakenAndNothingElse) {
  struct Case {
    std::string proxy;
    bool valid;
    std::string host;
    // Compared only for valid rows, as is host; the 0 in the others is filler.
    int port;
  } cases[] = {
      {"http://127.0.0.1:8080", true, "127.0.0.1", 8080},
      {"HTTPS://proxy.example:443/", true, "proxy.example", 443},
      {"socks4://p:1080", true, "p", 1080},
      {"socks5://[::1]:1080", true, "::1", 1080},
      {"ftp://p:21", false, "", 0},
      {"http://p", false, "", 0},
      {"http://p:0", false, "", 0},
      {"http://p:65536", false, "", 0},
      {"http://:80", false, "", 0},
      {"p:8080", false, "", 0},
      {"http://p:80/path", false, "", 0},
      {"http://u:pw@p:80", false, "", 0},
      {"http://p q:80", false, "", 0},
      {"socks5://[::1]1080", false, "", 0},
  };
  for (const Case& c : cases) {
    const auto parsed = parseProxy(c.proxy);
    // Fatal, since parsed is dereferenced below for a valid case.
    ASSERT_EQ(parsed.has_value(), c.valid) << c.proxy;
    if (c.valid) {
      EXPECT_EQ(parsed->host, c.host) << c.proxy;
      EXPECT_EQ(parsed->port, c.port) << c.proxy;
    }
  }
}

// checkSettings returns nothing for sound settings and otherwise a message. Options that choose a
// profile are refused with one dash or two, in either case, and with the value after "=" or a
// blank. The name has to match whole: --proxy-bypass-list and --private-window also begin with --p
// and pass.
TEST(LaunchSettings, BadInputIsRefusedWithAMessageThatNamesIt) {
  struct Case {
    LaunchSettings settings;
    std::string message;  // "" for sound settings; else a part of the message
  } cases[] = {
      {{"",
        {"https://a.example/x?y#z", "http://[::1]:8000/", "file:///tmp/start.html"},
        "socks5://h:1",
        "--lang=de \"a b\""},
       ""},
      {{"", {"www.example.com"}, "", ""}, "起始页不是有效的网址"},
      {{"", {"javascript:alert(1)"}, "", ""}, "javascript:alert(1)"},
      {{"", {"http://"}, "", ""}, "起始页"},
      {{"", {"http://a b/"}, "", ""}, "起始页"},
      {{"", {}, "http://user:secret@h:8080", ""}, "不能包含用户名或密码"},
      {{"", {}, "http://h", ""}, "代理服务器格式不正确"},
      {{"", {}, "", "--flag \"open"}, "引号不成对"},
      {{"", {}, "", "--user-data-dir=/tmp/x"}, "--user-data-dir=/tmp/x"},
      {{"", {}, "", "--profile /tmp/x"}, "--profile"},
      {{"", {}, "", "-P default"}, "-P"},
      {{"", {}, "", "-profile x"}, "-profile"},
      {{"", {}, "", "--PROFILE=x"}, "--PROFILE=x"},
      {{"", {}, "", "--proxy-bypass-list=* --private-window"}, ""},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> refused = checkSettings(c.settings);
    // The empty message needs its own branch: an empty string is found in every text, so the
    // search below would accept a refusal of sound settings.
    if (c.message.empty()) {
      // The streamed part is evaluated only when the expectation fails, which is when refused
      // holds a message.
      EXPECT_FALSE(refused) << *refused;
    } else {
      ASSERT_TRUE(refused) << c.message;
      EXPECT_NE(refused->find(c.message), std::string::npos) << *refused;
    }
  }
}

// Quotes group and are then dropped: "--window-name=two words" arrives as one argument with its
// blank kept.
TEST(LaunchSettings, ArgumentsComeAsExtraThenProxyThenStartPages) {
  const LaunchSettings settings{"",
                                {"https://a.example/", "file:///tmp/b.html"},
                                "http://127.0.0.1:3128",
                                "--lang=de \"--window-name=two words\""};
  EXPECT_EQ(settingsArguments(settings, "chrome"),
            (Args{"--lang=de", "--window-name=two words", "--proxy-server=http://127.0.0.1:3128", "https://a.example/",
                  "file:///tmp/b.html"}));
  // The same settings without the proxy argument, because Firefox reads its proxy from user.js.
  EXPECT_EQ(settingsArguments(settings, "firefox"),
            (Args{"--lang=de", "--window-name=two words", "https://a.example/", "file:///tmp/b.html"}));
  EXPECT_EQ(settingsArguments({}, "edge"), Args{});
}

// Each step feeds the result of the one before into firefoxUserJs, as successive starts would: an
// HTTP proxy, then a SOCKS proxy, then none.
TEST(LaunchSettings, FirefoxUserJsKeepsForeignLinesAndReplacesItsOwnBlock) {
  // Mixed line ends and a last line without one: the former must survive unchanged, and the latter
  // must gain a newline so that the block does not join onto it.
  const std::string foreign = "user_pref(\"browser.startup.page\", 3);\r\n// mine\nuser_pref(\"a\", 1);";
  const std::string first = firefoxUserJs(foreign, "http://10.1.1.1:3128");
  // rfind with position 0 tests only the beginning of the text, so this means "starts with".
  EXPECT_EQ(first.rfind("user_pref(\"browser.startup.page\", 3);\r\n// mine\nuser_pref(\"a\", 1);\n", 0), 0u) << first;
  EXPECT_NE(first.find("user_pref(\"network.proxy.type\", 1);"), std::string::npos);
  EXPECT_NE(first.find("user_pref(\"network.proxy.http\", \"10.1.1.1\");"), std::string::npos);
  EXPECT_NE(first.find("user_pref(\"network.proxy.http_port\", 3128);"), std::string::npos);

  // Another proxy replaces the block whole, and clears what the first one set.
  const std::string second = firefoxUserJs(first, "socks5://127.0.0.1:1080");
  EXPECT_EQ(second.find("10.1.1.1"), std::string::npos) << second;
  EXPECT_NE(second.find("user_pref(\"network.proxy.socks\", \"127.0.0.1\");"), std::string::npos);
  EXPECT_NE(second.find("user_pref(\"network.proxy.socks_remote_dns\", true);"), std::string::npos);
  // Firefox carries what user.js sets over into its own prefs.js, so a line merely left out would
  // keep the former host in force.
  EXPECT_NE(second.find("user_pref(\"network.proxy.http\", \"\");"), std::string::npos);

  // No proxy: Firefox's default is set back, not merely left out.
  const std::string cleared = firefoxUserJs(second, "");
  EXPECT_NE(cleared.find("user_pref(\"network.proxy.type\", 5);"), std::string::npos);
  EXPECT_EQ(cleared.find("127.0.0.1"), std::string::npos);
  // The text before the block is the same after three rewrites as after one, so no blank lines
  // pile up in front of it.
  EXPECT_EQ(cleared.substr(0, cleared.find("// >>>")), first.substr(0, first.find("// >>>")));

  // A proxy over TLS goes through a proxy script.
  EXPECT_NE(firefoxUserJs("", "https://p.example:443").find("HTTPS p.example:443"), std::string::npos);

  // A begin line without its end is not a block: nothing after it is lost.
  const std::string broken =
      "// >>> Lumoset: proxy (written at each start; change it in Lumoset)\nuser_pref(\"keep\", 1);\n";
  // The unclosed begin line and the preference after it must still open the result, whatever block
  // is added behind them.
  EXPECT_EQ(firefoxUserJs(broken, "").rfind(broken, 0), 0u);
}

}  // namespace
}  // namespace lumoset
