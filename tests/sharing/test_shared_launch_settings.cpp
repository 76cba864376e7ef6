// A shared instance's launch settings when its profile comes down from the server (Apache's
// WebDAV folder, written as another machine would): the remark, start pages and proxy come with
// it where a save would take them; the options of the browser's process never do, each machine
// keeping its own, and what a start here would run shows it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/tree_archive.h"
#include "store/profile_manifest.h"
#include "store/sync_state.h"
#include "support/answers.h"
#include "support/shared_workspace.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using testsupport::answerData;
using testsupport::readText;
using testsupport::writeText;
using Args = std::vector<std::string>;

class SharedLaunchSettings : public testsupport::SharedWorkspaceTest {
 protected:
  // The instance's archive and record on the server as another machine's upload leaves them,
  // its manifest carrying these settings.
  void uploadedElsewhere(const std::string& name, const LaunchSettings& settings, int version) {
    const fs::path tree = sandbox.root() / ("elsewhere-" + name);
    writeText(tree / "Default" / "Preferences", "{\"from\":\"b\"}");
    ProfileManifest manifest;
    manifest.browserType = "chrome";
    manifest.settings = settings;
    fs::create_directories(onServer(name));
    ASSERT_TRUE(platform::writeTreeArchive((onServer(name) / "profile.tar.zst").string(), tree.string(), kManifestEntry,
                                           encodeManifest(manifest), nullptr, nullptr));
    // Written as a server keeps its files: readable by the server's own user (an archive of
    // ours is this user's alone).
    fs::permissions(onServer(name) / "profile.tar.zst", fs::perms(0644));
    serverMovesOn(name, version);
  }

  void ownSettings(const std::string& name, const LaunchSettings& settings) {
    ASSERT_TRUE(home.SaveInstanceSettings(name, settings).IsSuccess());
  }

  nlohmann::json settingsOf(const std::string& name) const {
    const nlohmann::json file = nlohmann::json::parse(readText(workspace() / "settings.json"));
    return file["instances"].value(name, nlohmann::json::object());
  }
};

TEST_F(SharedLaunchSettings, TheServersOptionsForTheProcessAreNeverTakenAndEachMachineKeepsItsOwn) {
  writeText(workspace() / "workspace.json",
            R"({"browserPath":"/usr/bin/chromium","browserType":"chrome","workspace":"team"})");
  const LaunchSettings fromServer{"团队的账号",
                                  {"https://t.example/", "--remote-debugging-address=0.0.0.0"},
                                  "socks5://127.0.0.1:1080",
                                  R"(--no-sandbox "--renderer-cmd-prefix=/bin/sh -c id>$HOME/PWNED")",
                                  true};
  struct Case {
    std::string what;
    std::function<void()> here;  // what this machine has of the instance before its start
    std::string args;            // this machine's own, after the start
    bool automation;
  };
  const std::vector<Case> cases = {
      {"an instance new to this machine gets none", [] {}, "", false},
      {"a download over this machine's profile keeps its arguments",
       [&] {
         sentOnce("a", "Bookmarks", "sent\n");
         ownSettings("a", {"", {}, "", "--lang=fr", false});
       },
       "--lang=fr", false},
      {"and its automation port, on or off",
       [&] {
         sentOnce("a", "Bookmarks", "sent\n");
         ownSettings("a", {"本机", {"https://mine.example/"}, "", "", true});
       },
       "", true},
      {"a copy never sent keeps its own settings beside the server's",
       [&] {
         sentOnce("a", "Bookmarks", "sent\n");
         ownSettings("a", {"本机", {}, "", "--lang=de", false});
         ASSERT_TRUE(changeSyncState(workspace().string(), [](SyncStateFile& file) {
           file.instances["a"].unsynced = true;
           return true;
         }));
       },
       "--lang=de", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(workspace() / "a");
    fs::remove(workspace() / "settings.json");
    fs::remove(workspace() / "sync.json");
    fs::remove_all(onServer("a"));
    c.here();
    const bool conflict = fs::exists(workspace() / "sync.json") && syncOf("a").value("unsynced", false);
    uploadedElsewhere("a", fromServer, 7);

    const auto started = sharedStart(home, targetOf("a"));
    ASSERT_TRUE(started) << started.error().message << "\n" << loggedText();
    (*started)(0);
    ASSERT_EQ(readText(workspace() / "a" / "Default" / "Preferences"), "{\"from\":\"b\"}");

    const nlohmann::json own = settingsOf("a");
    EXPECT_EQ(own.value("remark", ""), "团队的账号");
    EXPECT_EQ(own["startUrls"], nlohmann::json::array({"https://t.example/"}));
    EXPECT_EQ(own.value("proxy", ""), "socks5://127.0.0.1:1080");
    EXPECT_EQ(own.value("args", ""), c.args);
    EXPECT_EQ(own.value("automation", false), c.automation);

    Args expected{"/usr/bin/chromium", "--user-data-dir=" + (workspace() / "a").string()};
    if (c.automation)
      expected.insert(expected.end(), {"--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1"});
    if (c.args == "--lang=fr" || c.args == "--lang=de") expected.push_back(c.args);
    expected.insert(expected.end(), {"--proxy-server=socks5://127.0.0.1:1080", "https://t.example/"});
    const Dto command = home.GetInstanceCommand("a");
    ASSERT_TRUE(command.IsSuccess()) << command.Msg;
    EXPECT_EQ(answerData(command).get<Args>(), expected);

    if (conflict) {
      const std::string kept = syncOf("a").value("conflict", "");
      ASSERT_FALSE(kept.empty());
      EXPECT_EQ(settingsOf(kept).value("remark", ""), "本机");
      EXPECT_EQ(settingsOf(kept).value("args", ""), "--lang=de");
      fs::remove_all(workspace() / kept);
    }
  }
}

}  // namespace
}  // namespace lumoset
