// A workspace linked to a WebDAV folder: the link saved beside the workspace's settings and
// its password in the real secret store (gnome-keyring on a bus of the test's own), never in a
// file; what a data directory without a secret store answers; and the test of the server
// against Apache's mod_dav.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "platform/secret_store.h"
#include "service/answers.h"
#include "service/home_event.h"
#include "store/conf.h"
#include "support/answers.h"
#include "support/dav_server.h"
#include "support/recording_shell.h"
#include "support/secret_store_fixture.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::DavServer;
using testsupport::IsAnswer;
using testsupport::readText;
using testsupport::writeText;

// Every file below dir, its bytes together.
std::string allBytesBelow(const fs::path& dir) {
  std::string out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // The walk also yields directories, and possibly sockets, which have no bytes to read.
    if (entry.is_regular_file()) out += readText(entry.path());
  }
  return out;
}

class SharedSettingsTest : public testsupport::SecretStoreTest {
 protected:
  void SetUp() override {
    SecretStoreTest::SetUp();
    // A skip in the base SetUp returns from that function only; without this check the lines below
    // would run without the secret store they need.
    if (IsSkipped()) return;
    const Result<void> loaded = readConfig();
    ASSERT_TRUE(loaded.ok()) << loaded.error().text;
    home.startup(&shell);
    writeText(sandbox.data() / "team" / "workspace.json",
              R"({"browserPath":"","browserType":"chrome","workspace":"team"})");
    ASSERT_TRUE(SetWorkSpace("team").ok());
  }

  // Both the Result and the optional inside it are opened unchecked, so this is for passwords that
  // must be there. Tests that expect none call lookUpSecret themselves.
  std::string key(const std::string& url, const std::string& user) {
    return *platform::lookUpSecret(keyOf("team", url, user)).value();
  }

  // Declared before home, which is given its address in startup, and so destroyed after it.
  testsupport::RecordingShell shell;
  HomeEvent home;
};

TEST_F(SharedSettingsTest, UrlsOtherThanHttpsOrLoopbackHttpAreRefusedAndNothingIsSaved) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"https://dav.example/team/", true}, {"http://127.0.0.1:8080/dav/", true},
      {"http://localhost/dav/", true},     {"http://dav.example/team/", false},
      {"ftp://dav.example/team/", false},  {"https://ann:pw@dav.example/team/", false},
      {"dav.example/team", false},
  };
  for (const Case& c : cases) {
    // Removes the link an accepted case left; otherwise the check for no file would fail in the
    // refused case that follows.
    fs::remove(sandbox.data() / "team" / "remote.json");
    const Dto answer = home.SaveWorkspaceRemote({c.url, "ann", "pw"});
    if (c.accepted) {
      EXPECT_THAT(answer, IsAnswer(200, "success")) << c.url;
      EXPECT_TRUE(fs::exists(sandbox.data() / "team" / "remote.json")) << c.url;
    } else {
      EXPECT_THAT(answer, IsAnswer(1, kRemoteUrlInvalid)) << c.url;
      EXPECT_FALSE(fs::exists(sandbox.data() / "team" / "remote.json")) << c.url;
    }
  }
}

TEST_F(SharedSettingsTest, PasswordGoesToTheSecretStoreAndNeverComesBack) {
  ASSERT_THAT(home.SaveWorkspaceRemote({"https://dav.example/team", "ann", "pa55-w0rd"}), IsAnswer(200, "success"));
  EXPECT_EQ(key("https://dav.example/team", "ann"), "pa55-w0rd");
  EXPECT_THAT(home.LoadWorkspaceRemote(),
              IsAnswer(200, "success", R"({"url":"https://dav.example/team","user":"ann","hasPassword":true})"));
  // Searches the sandbox's whole working directory, not just remote.json, and the next line does
  // the same for the shell's log. The unusual spelling keeps chance matches out.
  EXPECT_THAT(allBytesBelow(sandbox.work()), Not(HasSubstr("pa55-w0rd")));
  for (const auto& line : shell.lines()) EXPECT_THAT(line.text, Not(HasSubstr("pa55-w0rd")));
}

TEST_F(SharedSettingsTest, EmptyPasswordKeepsTheStoredOneAlsoWhenTheUserChanges) {
  ASSERT_THAT(home.SaveWorkspaceRemote({"https://dav.example/team", "ann", "first"}), IsAnswer(200, "success"));
  ASSERT_THAT(home.SaveWorkspaceRemote({"https://dav.example/team", "ann", ""}), IsAnswer(200, "success"));
  EXPECT_EQ(key("https://dav.example/team", "ann"), "first");
  // Passwords are filed under workspace, address and user, so a new user means a new key. The old
  // password has to move: it is found under bea and gone from under ann.
  ASSERT_THAT(home.SaveWorkspaceRemote({"https://dav.example/team", "bea", ""}), IsAnswer(200, "success"));
  EXPECT_EQ(key("https://dav.example/team", "bea"), "first");
  EXPECT_FALSE(platform::lookUpSecret(keyOf("team", "https://dav.example/team", "ann")).value().has_value());
}

TEST_F(SharedSettingsTest, EmptyUrlUnlinksAndRemovesThePassword) {
  ASSERT_THAT(home.SaveWorkspaceRemote({"https://dav.example/team", "ann", "pw"}), IsAnswer(200, "success"));
  ASSERT_THAT(home.SaveWorkspaceRemote({"", "", ""}), IsAnswer(200, "success"));
  EXPECT_FALSE(fs::exists(sandbox.data() / "team" / "remote.json"));
  EXPECT_FALSE(platform::lookUpSecret(keyOf("team", "https://dav.example/team", "ann")).value().has_value());
  // An unlinked workspace answers null, not an object with empty fields.
  EXPECT_THAT(home.LoadWorkspaceRemote(), IsAnswer(200, "success", "null"));
}

// The server's test: each step that can fail answers its own message.
TEST_F(SharedSettingsTest, TestOfTheServerTellsWhichStepFailed) {
  DavServer server;
  server.makeFolder("team");
  struct Case {
    std::string url;
    const char* password;
    std::string msg;
  };
  const Case cases[] = {
      {server.url() + "team/", DavServer::kPassword, "success"},
      {server.url() + "team/", "wrong", kRemoteCredentialsRefused},
      {server.url() + "nowhere/", DavServer::kPassword, kRemoteFolderMissing},
      {"http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()) + "/dav/", DavServer::kPassword,
       std::string(kRemoteUnreachable) + "（连接被拒绝）"},
  };
  for (const Case& c : cases) {
    // Saving succeeds even with a wrong password or a missing folder, as it is the test below that
    // asks the server. The passwords here are not empty, so "wrong" replaces the one the first
    // case stored for the same address and user.
    ASSERT_THAT(home.SaveWorkspaceRemote({c.url, DavServer::kUser, c.password}), IsAnswer(200, "success"));
    EXPECT_THAT(home.TestWorkspaceRemote(), IsAnswer(c.msg == "success" ? 200 : 1, c.msg)) << c.url;
  }
}

// Without a secret store, url and user are saved and the password is not; a command then takes
// it from the environment.
class SharedWithoutSecretStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points the session bus at a socket that is not there, so the secret store cannot be reached.
    // This has to be in place before home is used.
    sandbox.setText("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (sandbox.root() / "no-bus").string());
    ASSERT_TRUE(readConfig().ok());
    home.startup(&shell);
    writeText(sandbox.data() / "team" / "workspace.json",
              R"({"browserPath":"","browserType":"chrome","workspace":"team"})");
    ASSERT_TRUE(SetWorkSpace("team").ok());
  }
  // The first member, so it is constructed before home and destroyed after it; home works on the
  // sandbox's files.
  testsupport::Sandbox sandbox;
  testsupport::RecordingShell shell;
  HomeEvent home;
};

TEST_F(SharedWithoutSecretStore, LinkIsSavedAndTheEnvironmentStandsForThePassword) {
  DavServer server;
  server.makeFolder("team");
  // Code 1 here does not mean that nothing changed: it reports the password, while the link itself
  // is on disk, as the next load shows.
  EXPECT_THAT(home.SaveWorkspaceRemote({server.url() + "team/", DavServer::kUser, DavServer::kPassword}),
              IsAnswer(1, kNoSecretStore));
  // The user is spelled out as alice in the expected text and has to agree with DavServer::kUser.
  EXPECT_THAT(home.LoadWorkspaceRemote(),
              IsAnswer(200, "success", R"({"url":")" + server.url() + R"(team/","user":"alice","hasPassword":false})"));
  EXPECT_THAT(readText(sandbox.data() / "team" / "remote.json"), Not(HasSubstr(DavServer::kPassword)));
  EXPECT_THAT(home.TestWorkspaceRemote(), IsAnswer(1, kNoRemotePassword));
  // Set after startup and after a refused test, yet the same home then succeeds, so the variable
  // has to be looked up when the command runs.
  sandbox.setText("LUMOSET_REMOTE_PASSWORD", DavServer::kPassword);
  EXPECT_THAT(home.TestWorkspaceRemote(), IsAnswer(200, "success"));
}

}  // namespace
}  // namespace lumoset
