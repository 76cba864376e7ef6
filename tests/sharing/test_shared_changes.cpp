// Adding, renaming and deleting an instance of a shared workspace: what the server's folder
// and this machine's profile become, and that a refusal (the name taken on the server, a lease
// another machine holds, a local rename that fails) leaves both as they were; and whose lease
// is another's, as the holders' list tells it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/host.h"
#include "service/answers.h"
#include "store/machine_id.h"
#include "support/answers.h"
#include "support/shared_workspace.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::IsAnswer;
using testsupport::readText;

class SharedInstanceChanges : public testsupport::SharedWorkspaceTest {};

TEST_F(SharedInstanceChanges, AddMakesTheServerFolderAndIsRefusedForANameTheServerHas) {
  EXPECT_THAT(home.AddInstance("a"), IsAnswer(200, "success"));
  EXPECT_TRUE(fs::is_directory(onServer("a")));
  EXPECT_TRUE(fs::is_directory(workspace() / "a"));

  server.makeFolder("team/b");
  EXPECT_THAT(home.AddInstance("b"), IsAnswer(1, kRemoteNameExists));
  EXPECT_FALSE(fs::exists(workspace() / "b"));
}

TEST_F(SharedInstanceChanges, RenameMovesTheServerFolderAndTheSyncStateFollows) {
  sentOnce("a", "Bookmarks", "mine\n");
  const std::string archive = readText(onServer("a/profile.tar.zst"));
  EXPECT_THAT(home.RenameInstance("a", "c"), IsAnswer(200, "success"));
  EXPECT_FALSE(fs::exists(onServer("a")));
  EXPECT_EQ(readText(onServer("c/profile.tar.zst")), archive);
  EXPECT_EQ(readText(workspace() / "c" / "Bookmarks"), "mine\n");
  EXPECT_FALSE(syncState()["instances"].contains("a"));
  EXPECT_EQ(syncOf("c").value("version", 0), 1);
}

TEST_F(SharedInstanceChanges, RenameTheServerRefusesChangesNothingHereNorThere) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    ::testing::Matcher<const std::string&> msg;
  };
  const Case cases[] = {
      // held by another machine
      {"a", [this] { heldElsewhere("a"); }, StartsWith("实例正在 machine-b 上使用（alice，自 ")},
      // the new name on the server only
      {"b", [this] { server.makeFolder("team/c"); }, ::testing::Eq(std::string(kRemoteNameExists))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sentOnce(c.name, "Bookmarks", "mine\n");
    c.arrange();
    const std::string here = treeOf(workspace());
    const std::string there = treeOf(onServer());
    EXPECT_THAT(home.RenameInstance(c.name, "c"), IsAnswer(1, c.msg));
    EXPECT_EQ(treeOf(workspace()), here);
    EXPECT_EQ(treeOf(onServer()), there);
  }
}

// The profile a mount point, which rename(2) refuses to move: the server's folder stays.
TEST_F(SharedInstanceChanges, RenameWhoseLocalStepFailsLeavesTheServerFolderWhereItWas) {
  sentOnce("a", "Bookmarks", "mine\n");
  const std::string profile = (workspace() / "a").string();
  if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount(profile.c_str(), profile.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "a bind mount of this process's own needs root";
  }
  const std::string there = treeOf(onServer());
  EXPECT_THAT(home.RenameInstance("a", "c"), IsAnswer(1, StartsWith(kRenameFailed)));
  ::umount(profile.c_str());
  EXPECT_EQ(treeOf(onServer()), there);
  EXPECT_EQ(readText(workspace() / "a" / "Bookmarks"), "mine\n");
  EXPECT_EQ(syncOf("a").value("version", 0), 1);
}

TEST_F(SharedInstanceChanges, DeleteHeldElsewhereIsRefusedThenGoesToBothTrashes) {
  sentOnce("a", "Bookmarks", "mine\n");
  const remote::DavLockRef lease = heldElsewhere("a");
  const std::string here = treeOf(workspace());
  const std::string there = treeOf(onServer());
  EXPECT_THAT(home.DeleteInstance("a"), IsAnswer(1, StartsWith("实例正在 machine-b 上使用（alice，自 ")));
  EXPECT_EQ(treeOf(workspace()), here);
  EXPECT_EQ(treeOf(onServer()), there);

  ASSERT_TRUE(remote::releaseLock(account(), lease));
  EXPECT_THAT(home.DeleteInstance("a"), IsAnswer(200, "success"));
  EXPECT_FALSE(fs::exists(onServer("a")));
  std::vector<fs::path> trashed;
  for (const auto& entry : fs::directory_iterator(onServer(".trash"))) trashed.push_back(entry.path());
  ASSERT_EQ(trashed.size(), 1u);
  EXPECT_THAT(trashed.front().filename().string(), StartsWith("a-"));
  EXPECT_TRUE(fs::exists(trashed.front() / "profile.tar.zst"));
  EXPECT_FALSE(fs::exists(workspace() / "a"));
  EXPECT_EQ(readText(sandbox.root() / "data-home" / "Trash" / "files" / "a" / "Bookmarks"), "mine\n");
  EXPECT_FALSE(syncState()["instances"].contains("a"));
}

// A lease is this data directory's when its owner names this data directory's id and user; an
// owner without an id (a Lumoset before ids) is this machine's by host and user, as it always
// was. Every other holder is listed, another data directory of this very host and user too.
TEST_F(SharedInstanceChanges, TheHoldersListedAreThoseOfAnotherIdOrWithoutOneAnotherHostOrUser) {
  ASSERT_TRUE(home.AddInstance("a").IsSuccess());
  const Result<std::string> own = keepMachineId(sandbox.data().string(), newMachineId());
  ASSERT_TRUE(own) << own.error().text;
  const std::string host = platform::hostName();
  const std::string since = "2026-01-02T03:04:05Z";
  struct Case {
    remote::LeaseOwner owner;
    bool listed;
  };
  const Case cases[] = {
      {{host, "alice", since, ""}, false},
      {{"machine-b", "alice", since, ""}, true},
      {{host, "bob", since, ""}, true},
      {{host, "alice", since, *own}, false},
      {{"cloned-name", "alice", since, *own}, false},
      {{host, "alice", since, newMachineId()}, true},
      {{host, "bob", since, *own}, true},
  };
  const remote::DavUrl folder = *remote::parseDavUrl(server.url() + "team/a/");
  for (const Case& c : cases) {
    SCOPED_TRACE(remote::encodeLeaseOwner(c.owner));
    const auto lock = remote::takeLock(account(), folder, remote::encodeLeaseOwner(c.owner), 60);
    ASSERT_TRUE(lock) << lock.error().error.text;
    const Dto holders = home.ListInstanceHolders();
    if (c.listed) {
      EXPECT_THAT(holders, IsAnswer(200, "success",
                                    R"([{"name":"a","host":")" + c.owner.host + R"(","user":")" + c.owner.user +
                                        R"(","since":")" + since + R"("}])"));
    } else {
      EXPECT_THAT(holders, IsAnswer(200, "success", "null"));
    }
    ASSERT_TRUE(remote::releaseLock(account(), {folder, lock->token}));
  }
}

}  // namespace
}  // namespace lumoset
