// An archive's launch settings through the operations: its remark, start pages and proxy are
// taken (each only where a save would take it), its options for the browser's process (extra
// arguments, the automation port) only when the user agreed to exactly those; what
// GetInstanceCommand shows is, argument for argument, what the browser is started with.
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/processes.h"
#include "platform/tree_archive.h"
#include "service/answers.h"
#include "store/profile_manifest.h"
#include "support/answers.h"
#include "support/fake_browser.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using testsupport::answerData;
using testsupport::IsAnswer;
using testsupport::readText;
using testsupport::writeText;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The arguments of the archive that ran a shell as the user once Chromium was started with them.
constexpr char kHostileArgs[] = R"(--no-sandbox "--renderer-cmd-prefix=/bin/sh -c id>$HOME/PWNED")";

class ArchiveSettings : public testsupport::Operations {
 protected:
  ArchiveSettings() {
    testsupport::installFakeBrowser(browser());
    sandbox.set("LUMOSET_FAKE_RECORD", record());
    workspace("team", R"({"browserPath":")" + testsupport::jsonText(browser()) +
                          R"(","browserType":"chrome","workspace":"team"})");
    setCurrent("team");
  }
  ~ArchiveSettings() override {
    for (int pid : platform::processDescendants(::getpid())) ::kill(pid, SIGKILL);
  }

  fs::path browser() const { return sandbox.root() / "browsers" / "chromium"; }
  std::string profile(const std::string& name) const { return (data() / "team" / name).string(); }

  // An archive of a small chrome profile whose manifest carries these settings.
  std::string archiveWith(const LaunchSettings& settings, const std::string& file = "in.tar.zst") {
    const fs::path tree = sandbox.root() / ("tree-" + file);
    writeText(tree / "Default" / "Preferences", "{}");
    ProfileManifest manifest;
    manifest.browserType = "chrome";
    manifest.settings = settings;
    const std::string path = (sandbox.root() / file).string();
    EXPECT_TRUE(
        platform::writeTreeArchive(path, tree.string(), kManifestEntry, encodeManifest(manifest), nullptr, nullptr));
    return path;
  }

  // The archive's options for the process, as InspectArchive tells them.
  Args inspected(const std::string& path) {
    const Dto answer = home.InspectArchive(path);
    EXPECT_TRUE(answer.IsSuccess()) << answer.Msg;
    const nlohmann::json data = answerData(answer);
    EXPECT_EQ(data["browserType"], "chrome");
    return data["arguments"].get<Args>();
  }

  // What GetInstanceCommand shows, and what a start gives the browser: the two must agree.
  Args shownAndStarted(const std::string& name) {
    const Dto shown = home.GetInstanceCommand(name);
    EXPECT_TRUE(shown.IsSuccess()) << shown.Msg;
    Args command = answerData(shown).get<Args>();
    fs::remove(record());
    EXPECT_THAT(home.StartInstance(name), IsAnswer(200, "success", "null"));
    const testsupport::LaunchRecord launched = testsupport::waitForRecord(record());
    if (launched.fields.count("pid")) testsupport::expectReapedOnceEnded(std::stoi(launched.fields.at("pid")));
    EXPECT_EQ(command, launched.argv) << "the command shown is not the one started";
    if (command.empty() || command.front() != browser().string()) {
      ADD_FAILURE() << "the command does not start with the workspace's browser";
      return command;
    }
    command.erase(command.begin());
    return command;
  }

  // The instance's own settings; an empty record where it has none.
  nlohmann::json settingsOf(const std::string& name) const {
    if (!fs::exists(data() / "team" / "settings.json")) return nlohmann::json::object();
    const nlohmann::json file = nlohmann::json::parse(readText(data() / "team" / "settings.json"));
    return file["instances"].value(name, nlohmann::json::object());
  }
};

TEST_F(ArchiveSettings, OptionsOfTheProcessAreKeptOnlyWhenAgreedToWhileRemarkStartPagesAndProxyTravel) {
  struct Case {
    std::string what;
    LaunchSettings archive;
    Args options;        // what InspectArchive shows and the user agrees to
    Args dropped;        // after the profile's argument, without the user's agreement
    Args kept;           // with it
    std::string remark;  // kept either way
  };
  const std::string lock = "--user-data-dir=";
  const std::vector<Case> cases = {
      {"hostile arguments",
       {"", {}, "", kHostileArgs, false},
       {"--no-sandbox", "--renderer-cmd-prefix=/bin/sh -c id>$HOME/PWNED"},
       {},
       {"--no-sandbox", "--renderer-cmd-prefix=/bin/sh -c id>$HOME/PWNED"},
       ""},
      {"the automation port",
       {"", {}, "", "", true},
       {"--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1"},
       {},
       {"--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1"},
       ""},
      {"an address for the debugging port among the arguments",
       {"", {}, "", "--remote-debugging-port=9222 --remote-debugging-address=0.0.0.0", false},
       {"--remote-debugging-port=9222", "--remote-debugging-address=0.0.0.0"},
       {},
       {"--remote-debugging-port=9222", "--remote-debugging-address=0.0.0.0"},
       ""},
      {"a proxy and start pages travel",
       {"工作账号", {"https://a.example/", "file:///srv/start.html"}, "socks5://127.0.0.1:1080", "", false},
       {},
       {"--proxy-server=socks5://127.0.0.1:1080", "https://a.example/", "file:///srv/start.html"},
       {"--proxy-server=socks5://127.0.0.1:1080", "https://a.example/", "file:///srv/start.html"},
       "工作账号"},
      {"start pages and a proxy that are options are not taken",
       {"",
        {"--remote-debugging-address=0.0.0.0", "https://b.example/", "javascript:alert(1)"},
        "--proxy-server=http://evil:1",
        "",
        false},
       {},
       {"https://b.example/"},
       {"https://b.example/"},
       ""},
      {"everything at once",
       {"备注", {"https://c.example/"}, "http://10.0.0.1:3128", "--lang=fr", true},
       {"--lang=fr", "--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1"},
       {"--proxy-server=http://10.0.0.1:3128", "https://c.example/"},
       {"--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1", "--lang=fr",
        "--proxy-server=http://10.0.0.1:3128", "https://c.example/"},
       "备注"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = archiveWith(c.archive, "case" + std::to_string(++n) + ".tar.zst");
    ASSERT_EQ(inspected(path), c.options);

    const std::string plain = "plain" + std::to_string(n);
    ASSERT_THAT(home.ImportInstance(path, plain), IsAnswer(200, "success", "null"));
    Args expected{lock + profile(plain)};
    expected.insert(expected.end(), c.dropped.begin(), c.dropped.end());
    EXPECT_EQ(shownAndStarted(plain), expected);
    if (!c.options.empty()) {
      EXPECT_EQ(settingsOf(plain).value("args", ""), "");
      EXPECT_EQ(settingsOf(plain).value("automation", false), false);
    }

    const std::string kept = "kept" + std::to_string(n);
    ASSERT_THAT(home.ImportInstanceWithArgs(path, kept, c.options), IsAnswer(200, "success", "null"));
    expected = {lock + profile(kept)};
    expected.insert(expected.end(), c.kept.begin(), c.kept.end());
    EXPECT_EQ(shownAndStarted(kept), expected);
    EXPECT_EQ(settingsOf(kept).value("remark", ""), c.remark);
    EXPECT_EQ(settingsOf(plain).value("remark", ""), c.remark);
  }
  // The drop is told in the log, the arguments named.
  bool told = false;
  for (const std::string& line : infoLines()) told = told || line.find(kArchiveArgsDropped) != std::string::npos;
  EXPECT_TRUE(told);
}

TEST_F(ArchiveSettings, ArgumentsOtherThanThoseAgreedToMakeNothingAndACopyKeepsItsOwn) {
  const std::string path = archiveWith({"", {}, "", kHostileArgs, false});
  // The archive changed after the user saw it, or the user was shown only part of it.
  for (const Args& agreed : {Args{}, Args{"--no-sandbox"}, Args{"--no-sandbox", "--renderer-cmd-prefix=/bin/true"}}) {
    EXPECT_THAT(home.ImportInstanceWithArgs(path, "b", agreed), IsAnswer(1, kArchiveArgsChanged, "null"));
    EXPECT_FALSE(fs::exists(profile("b")));
  }
  // A copy of one of this machine's own instances is no archive from outside.
  ASSERT_THAT(home.AddInstance("mine"), IsAnswer(200, "success", "null"));
  ASSERT_THAT(home.SaveInstanceSettings("mine", LaunchSettings{"", {}, "", "--lang=fr", true}),
              IsAnswer(200, "success", "null"));
  ASSERT_THAT(home.DuplicateInstance("mine", "copy"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(settingsOf("copy").value("args", ""), "--lang=fr");
  EXPECT_EQ(settingsOf("copy").value("automation", false), true);
}

TEST_F(ArchiveSettings, TheCommandShownIsRefusedAsAStartWouldBe) {
  ASSERT_THAT(home.AddInstance("a"), IsAnswer(200, "success", "null"));
  EXPECT_THAT(home.GetInstanceCommand("gone"), IsAnswer(1, kInstanceMissing, "null"));
  EXPECT_THAT(home.GetInstanceCommand(".."), IsAnswer(1, kInvalidName, "null"));
  // Settings edited by hand into what a save refuses.
  writeText(data() / "team" / "settings.json", R"({"instances":{"a":{"args":"--user-data-dir=/tmp/other"}}})");
  EXPECT_THAT(home.GetInstanceCommand("a"),
              IsAnswer(1, "启动参数不能指定配置文件目录: --user-data-dir=/tmp/other", "null"));
  workspace("team", R"({"browserPath":"","browserType":"chrome","workspace":"team"})");
  EXPECT_THAT(home.GetInstanceCommand("a"), IsAnswer(1, kNoBrowserPath, "null"));
}

}  // namespace
}  // namespace lumoset
