#pragma once
// A shared workspace "team" in this process: the operations called on a HomeEvent against
// Apache's mod_dav, reached through a proxy the test tells what to do with each request. The
// password comes from LUMOSET_REMOTE_PASSWORD (no secret store runs); the lease and the
// upload's retries are shortened through the environment. Another machine is the test itself,
// taking a lease in that machine's name or writing the server's files as it would.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "home/home_event.h"
#include "service/targets.h"
#include "sharing/lease_owner.h"
#include "sharing/shared_instance.h"
#include "sharing/webdav/dav_client.h"
#include "store/conf.h"
#include "support/dav_proxy.h"
#include "support/dav_server.h"
#include "support/recording_shell.h"
#include "support/sandbox.h"

namespace lumoset::testsupport {

class SharedWorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.makeFolder("team");
    sandbox.setText("LUMOSET_REMOTE_PASSWORD", DavServer::kPassword);
    sandbox.setText("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (sandbox.root() / "no-bus").string());
    sandbox.setText("LUMOSET_SYNC_LEASE_SECONDS", "3");
    sandbox.setText("LUMOSET_SYNC_RETRY_MS", "200");
    ASSERT_TRUE(readConfig().ok());
    home.startup(&shell);
    writeText(workspace() / "workspace.json", R"({"browserPath":"","browserType":"chrome","workspace":"team"})");
    writeText(workspace() / "remote.json", R"({"url":")" + proxy.url("/dav/team/") + R"(","user":"alice"})");
    ASSERT_TRUE(SetWorkSpace("team").ok());
  }

  fs::path workspace() const { return sandbox.data() / "team"; }
  fs::path onServer(const std::string& path = "") const { return server.files() / "team" / path; }

  InstanceTarget targetOf(const std::string& name) {
    Outcome<InstanceTarget> target = instanceTarget(home, name, Presence::Unchecked);
    EXPECT_TRUE(target) << name;
    return *target;
  }

  // The instance made here and on the server, holding a file, and sent up once as a start and
  // the end of its browser would: the server's version 1.
  void sentOnce(const std::string& name, const std::string& file, const std::string& text) {
    ASSERT_TRUE(home.AddInstance(name).IsSuccess());
    writeText(workspace() / name / file, text);
    ASSERT_TRUE(sharedStart(home, targetOf(name)));
    ASSERT_EQ(superviseSharedInstance(home, name, 0), 0) << loggedText();
  }

  std::string loggedText() const {
    std::string out;
    for (const auto& line : shell.lines()) out += line.text + "\n";
    return out;
  }

  nlohmann::json syncState() const {
    const std::string text = readText(workspace() / "sync.json");
    return nlohmann::json::parse(text.empty() ? "{}" : text, nullptr, false);
  }
  nlohmann::json syncOf(const std::string& name) const {
    const nlohmann::json state = syncState();
    return state.contains("instances") && state["instances"].contains(name) ? state["instances"][name]
                                                                            : nlohmann::json::object();
  }

  // The server's record of the instance set to the version, as another machine's upload of
  // the same archive leaves it.
  void serverMovesOn(const std::string& name, int version) const {
    writeText(onServer(name) / "record.json",
              R"({"version":)" + std::to_string(version) +
                  R"(,"host":"machine-b","user":"alice","browserVersion":"","time":"2026-01-02T03:04:05Z"})");
  }

  // A lease on the instance in another machine's name, taken straight from the server.
  remote::DavLockRef heldElsewhere(const std::string& name) const {
    const remote::DavUrl folder = *remote::parseDavUrl(server.url() + "team/" + name + "/");
    const auto lock = remote::takeLock(account(), folder,
                                       remote::encodeLeaseOwner({"machine-b", "alice", "2026-01-02T03:04:05Z"}), 60);
    EXPECT_TRUE(lock) << lock.error().error.text;
    return remote::DavLockRef{folder, lock ? lock->token : ""};
  }
  // Whether someone holds a lease on the instance: a lock of another's is refused.
  bool leased(const std::string& name) const {
    const remote::DavUrl folder = *remote::parseDavUrl(server.url() + "team/" + name + "/");
    auto lock = remote::takeLock(account(), folder, "probe", 60);
    if (lock) static_cast<void>(remote::releaseLock(account(), {folder, lock->token}));
    return !lock && lock.error().kind == remote::DavFailure::Locked;
  }
  static remote::DavAccount account() { return remote::DavAccount{DavServer::kUser, DavServer::kPassword}; }

  // Names and bytes of everything below dir.
  static std::string treeOf(const fs::path& dir) {
    std::string out;
    if (!fs::exists(dir)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      out += entry.path().lexically_relative(dir).string() + "\n";
      if (entry.is_regular_file()) out += readText(entry.path());
    }
    return out;
  }

  static bool eventually(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  Sandbox sandbox;
  DavServer server;
  DavProxy proxy{server.port()};
  RecordingShell shell;
  HomeEvent home;
};

}  // namespace lumoset::testsupport
