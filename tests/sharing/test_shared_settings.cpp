// A workspace linked to a WebDAV folder: the link saved beside the workspace's settings and
// its password in the real secret store (gnome-keyring on a bus of the test's own), never in a
// file; what a data directory without a secret store answers; and the test of the server
// against Apache's mod_dav.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "home/home_event.h"
#include "instances/child_environment.h"
#include "platform/secret_store.h"
#include "service/answers.h"
#include "service/targets.h"
#include "sharing/remote_account.h"
#include "store/conf.h"
#include "support/answers.h"
#include "support/dav_server.h"
#include "support/fake_http_server.h"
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

// The current workspace's target, as the operations make it.
WorkspaceTarget workspaceTarget(HomeEvent& home) {
  const Outcome<InstanceTarget> target = instanceTarget(home, "any", Presence::Unchecked);
  EXPECT_TRUE(target);
  return target ? target->workspace : WorkspaceTarget{};
}

// Every file below dir, its bytes together.
std::string allBytesBelow(const fs::path& dir) {
  std::string out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) out += readText(entry.path());
  }
  return out;
}

class SharedSettingsTest : public testsupport::SecretStoreTest {
 protected:
  void SetUp() override {
    SecretStoreTest::SetUp();
    if (IsSkipped()) return;
    const Result<void> loaded = readConfig();
    ASSERT_TRUE(loaded.ok()) << loaded.error().text;
    home.startup(&shell);
    writeText(sandbox.data() / "team" / "workspace.json",
              R"({"browserPath":"","browserType":"chrome","workspace":"team"})");
    ASSERT_TRUE(SetWorkSpace("team").ok());
  }

  std::string key(const std::string& url, const std::string& user) {
    return *platform::lookUpSecret(keyOf("team", url, user)).value();
  }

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
  EXPECT_THAT(allBytesBelow(sandbox.work()), Not(HasSubstr("pa55-w0rd")));
  for (const auto& line : shell.lines()) EXPECT_THAT(line.text, Not(HasSubstr("pa55-w0rd")));
}

// An empty password keeps the kept one only for the same address and user; a changed one
// drops it (the old key emptied, the answer asking for it again), and a password given with the
// change is kept for the new link alone.
TEST_F(SharedSettingsTest, EmptyPasswordKeepsTheStoredOneOnlyForTheSameAddressAndUser) {
  const std::string url = "https://dav.example/team";
  struct Case {
    const char* name;
    std::string url;
    std::string user;
    std::string password;
    std::string msg;
    std::optional<std::string> kept;  // what the new link's key holds afterwards
  };
  const Case cases[] = {
      {"unchanged", url, "ann", "", "success", "first"},
      {"user changed", url, "bea", "", kRemotePasswordDropped, std::nullopt},
      {"address changed", "https://elsewhere.example/team", "ann", "", kRemotePasswordDropped, std::nullopt},
      {"address changed with a password", "https://elsewhere.example/team", "ann", "second", "success", "second"},
  };
  for (const Case& c : cases) {
    ASSERT_THAT(home.SaveWorkspaceRemote({url, "ann", "first"}), IsAnswer(200, "success")) << c.name;
    const Dto answer = home.SaveWorkspaceRemote({c.url, c.user, c.password});
    EXPECT_THAT(answer, IsAnswer(c.msg == "success" ? 200 : 1, c.msg)) << c.name;
    EXPECT_EQ(platform::lookUpSecret(keyOf("team", c.url, c.user)).value(), c.kept) << c.name;
    if (c.url != url || c.user != "ann") {
      EXPECT_FALSE(platform::lookUpSecret(keyOf("team", url, "ann")).value().has_value()) << c.name;
    }
    EXPECT_THAT(home.LoadWorkspaceRemote(), IsAnswer(200, "success",
                                                     R"({"url":")" + c.url + R"(","user":")" + c.user +
                                                         R"(","hasPassword":)" + (c.kept ? "true" : "false") + "}"))
        << c.name;
    ASSERT_THAT(home.SaveWorkspaceRemote({"", "", ""}), IsAnswer(200, "success"));
  }
}

// The test of a link moved to another server with the password left empty sends that server
// no credentials: the new server is one that would have asked for them.
TEST_F(SharedSettingsTest, TestOfAMovedLinkSendsTheNewServerNoPassword) {
  const testsupport::FakeHttpServer asking(
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"dav\"\r\nContent-Length: 0\r\n\r\n");
  ASSERT_THAT(home.SaveWorkspaceRemote({"https://dav.example/team/", "ann", "first"}), IsAnswer(200, "success"));
  EXPECT_THAT(home.SaveWorkspaceRemote({asking.url(), "ann", ""}), IsAnswer(1, kRemotePasswordDropped));
  EXPECT_THAT(home.TestWorkspaceRemote(), IsAnswer(1, kNoRemotePassword));
  for (const std::string& request : asking.requests()) {
    EXPECT_THAT(request, Not(HasSubstr("Authorization"))) << request;
    EXPECT_THAT(request, Not(HasSubstr("authorization"))) << request;
  }
}

TEST_F(SharedSettingsTest, EmptyUrlUnlinksAndRemovesThePassword) {
  ASSERT_THAT(home.SaveWorkspaceRemote({"https://dav.example/team", "ann", "pw"}), IsAnswer(200, "success"));
  ASSERT_THAT(home.SaveWorkspaceRemote({"", "", ""}), IsAnswer(200, "success"));
  EXPECT_FALSE(fs::exists(sandbox.data() / "team" / "remote.json"));
  EXPECT_FALSE(platform::lookUpSecret(keyOf("team", "https://dav.example/team", "ann")).value().has_value());
  EXPECT_THAT(home.LoadWorkspaceRemote(), IsAnswer(200, "success", "null"));
}

// A password the secret store keeps is the one a session goes with, and then none goes into a
// supervisor's environment, even where Lumoset's environment names one.
TEST_F(SharedSettingsTest, ThePasswordOfTheStoreKeepsTheEnvironmentsOneFromTheSupervisor) {
  sandbox.setText(kRemotePasswordVariable, "of the environment");
  ASSERT_THAT(home.SaveWorkspaceRemote({"https://dav.example/team/", "ann", "of the store"}), IsAnswer(200, "success"));
  const Outcome<std::optional<RemoteSession>> session = remoteSession(home.ctx, workspaceTarget(home));
  ASSERT_TRUE(session && *session);
  EXPECT_EQ((*session)->account.password, "of the store");
  EXPECT_THAT(supervisorEnvironment((*session)->passwordFromEnvironment),
              ::testing::Each(Not(::testing::StartsWith("LUMOSET_REMOTE_"))));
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
    ASSERT_THAT(home.SaveWorkspaceRemote({c.url, DavServer::kUser, c.password}), IsAnswer(200, "success"));
    EXPECT_THAT(home.TestWorkspaceRemote(), IsAnswer(c.msg == "success" ? 200 : 1, c.msg)) << c.url;
  }
}

// Without a secret store, url and user are saved and the password is not; a command then takes
// it from the environment.
class SharedWithoutSecretStore : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox.setText("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (sandbox.root() / "no-bus").string());
    ASSERT_TRUE(readConfig().ok());
    home.startup(&shell);
    writeText(sandbox.data() / "team" / "workspace.json",
              R"({"browserPath":"","browserType":"chrome","workspace":"team"})");
    ASSERT_TRUE(SetWorkSpace("team").ok());
  }
  testsupport::Sandbox sandbox;
  testsupport::RecordingShell shell;
  HomeEvent home;
};

TEST_F(SharedWithoutSecretStore, LinkIsSavedAndTheEnvironmentStandsForThePassword) {
  DavServer server;
  server.makeFolder("team");
  EXPECT_THAT(home.SaveWorkspaceRemote({server.url() + "team/", DavServer::kUser, DavServer::kPassword}),
              IsAnswer(1, kNoSecretStore));
  EXPECT_THAT(home.LoadWorkspaceRemote(),
              IsAnswer(200, "success", R"({"url":")" + server.url() + R"(team/","user":"alice","hasPassword":false})"));
  EXPECT_THAT(readText(sandbox.data() / "team" / "remote.json"), Not(HasSubstr(DavServer::kPassword)));
  EXPECT_THAT(home.TestWorkspaceRemote(), IsAnswer(1, kNoRemotePassword));
  sandbox.setText("LUMOSET_REMOTE_PASSWORD", DavServer::kPassword);
  EXPECT_THAT(home.TestWorkspaceRemote(), IsAnswer(200, "success"));
  // Then the supervisor is the one program that gets it.
  const Outcome<std::optional<RemoteSession>> session = remoteSession(home.ctx, workspaceTarget(home));
  ASSERT_TRUE(session && *session);
  EXPECT_THAT(supervisorEnvironment((*session)->passwordFromEnvironment),
              ::testing::Contains(std::string("LUMOSET_REMOTE_PASSWORD=") + DavServer::kPassword));
  EXPECT_THAT(browserEnvironment(), ::testing::Each(Not(::testing::StartsWith("LUMOSET_REMOTE_"))));
}

}  // namespace
}  // namespace lumoset
