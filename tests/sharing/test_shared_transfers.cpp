// A shared instance's profile going down before a start and up once its browser ends, while the
// server fails in the ways a real one does through the proxy: a download replacing an older
// profile keeps the old one; a start the server fails leaves the profile as it was and lets the
// lease go; an upload the server fails or never answers is 未同步 with the lease kept until it
// goes through; what a supervisor killed mid-upload left is removed by the next upload; a copy
// never sent meeting a newer server version is kept as a conflict; a hostile archive on the
// server is refused and changes nothing here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "service/answers.h"
#include "store/profile_manifest.h"
#include "store/sync_state.h"
#include "support/answers.h"
#include "support/forked_work.h"
#include "support/hostile_archive.h"
#include "support/shared_workspace.h"
#include "support/thread_sanitizer.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::IsAnswer;
using testsupport::ProxiedRequest;
using testsupport::ProxyFault;
using testsupport::readText;
using testsupport::writeText;

class SharedTransfers : public testsupport::SharedWorkspaceTest {
 protected:
  // What a killed run left in the workspace: files of this user's alone (mode 0600).
  void expectTheUsersAlone(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      struct stat st {};
      ASSERT_EQ(::lstat((workspace() / name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
  }

  // The local copy of a, sent as version 1, then changed here: the server's now the older.
  void olderHere() {
    sentOnce("a", "Bookmarks", "sent\n");
    fs::remove(workspace() / "a" / "Bookmarks");
    writeText(workspace() / "a" / "History", "only here\n");
    serverMovesOn("a", 2);
  }

  // Entries of the workspace's directory that are neither instances nor its own files.
  std::vector<std::string> workspaceEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(workspace())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SharedTransfers, DownloadOverAnOlderProfileKeepsTheOldOneInTheTrashOrBesideIt) {
  struct Case {
    const char* what;
    bool trash;
  };
  for (const Case c : {Case{"the desktop's trash", true}, Case{"no trash: /dev/shm", false}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(workspace());
    fs::remove_all(onServer("a"));
    if (!c.trash) {
      // GIO keeps no trash on /dev/shm: the workspace's directory there.
      char pattern[] = "/dev/shm/lumoset-team-XXXXXX";
      ASSERT_NE(::mkdtemp(pattern), nullptr);
      fs::create_symlink(pattern, workspace());
    }
    fs::create_directories(workspace());
    writeText(workspace() / "workspace.json", R"({"browserPath":"","browserType":"chrome","workspace":"team"})");
    writeText(workspace() / "remote.json", R"({"url":")" + proxy.url("/dav/team/") + R"(","user":"alice"})");
    olderHere();

    const auto started = sharedStart(home, targetOf("a"));
    ASSERT_TRUE(started) << started.error().message;
    (*started)(0);
    EXPECT_EQ(readText(workspace() / "a" / "Bookmarks"), "sent\n");
    EXPECT_FALSE(fs::exists(workspace() / "a" / "History"));
    EXPECT_EQ(syncOf("a").value("version", 0), 2);

    fs::path kept;
    for (const auto& entry : fs::directory_iterator(workspace())) {
      if (entry.path().filename().string().starts_with("a (下载前 ")) kept = entry.path();
    }
    if (c.trash) {
      EXPECT_TRUE(kept.empty()) << kept;
      bool found = false;
      for (const auto& entry : fs::directory_iterator(sandbox.root() / "data-home" / "Trash" / "files")) {
        found = found || readText(entry.path() / "History") == "only here\n";
      }
      EXPECT_TRUE(found);
    } else {
      ASSERT_FALSE(kept.empty());
      EXPECT_EQ(readText(kept / "History"), "only here\n");
      fs::remove_all(fs::read_symlink(workspace()));
      fs::remove(workspace());
    }
  }
}

// A teammate's (or the server's) archive with links in it is refused by the start that would
// download it, naming its first link: the profile here stays as it was, nothing is left beside
// it, and the file outside it aimed at is untouched.
TEST_F(SharedTransfers, AHostileArchiveOnTheServerIsRefusedAndChangesNothingHere) {
  sentOnce("a", "Bookmarks", "sent\n");
  const fs::path victim = sandbox.root() / "outside" / "victim";
  writeText(victim, "untouched");
  ProfileManifest manifest;
  manifest.browserType = "chrome";
  int version = 1;
  for (const testsupport::HostileCase& c : testsupport::hostileCases(victim.string())) {
    SCOPED_TRACE(c.what);
    testsupport::writeHostileArchive(onServer("a/profile.tar.zst"), std::string(kManifestEntry),
                                     encodeManifest(manifest), c.items);
    serverMovesOn("a", ++version);
    const std::vector<std::string> before = workspaceEntries();
    const auto started = sharedStart(home, targetOf("a"));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, "存档中有不能解开的条目: " + c.refused + "（" + c.why + "）");
    EXPECT_EQ(workspaceEntries(), before);
    EXPECT_EQ(treeOf(workspace() / "a"), "Bookmarks\nsent\n");
    EXPECT_EQ(readText(victim), "untouched");
    EXPECT_FALSE(leased("a"));
  }
}

TEST_F(SharedTransfers, DownloadProgressNamesTheInstance) {
  olderHere();
  const auto started = sharedStart(home, targetOf("a"));
  ASSERT_TRUE(started) << started.error().message;
  (*started)(0);
  int downloads = 0;
  for (const auto& [event, data] : shell.events()) {
    if (event != "ProfileProgress") continue;
    const auto progress = nlohmann::json::parse(data);
    if (progress["action"] != "download") continue;
    ++downloads;
    EXPECT_EQ(progress.value("name", ""), "a") << data;
    EXPECT_TRUE(progress.contains("bytesDone") && progress.contains("filesTotal")) << data;
  }
  EXPECT_GT(downloads, 0);
}

// A start killed while its download waits for the server leaves a file of this user's alone,
// which the next start removes before it brings the profile down, into a directory 0700.
TEST_F(SharedTransfers, WhatAStartKilledMidDownloadLeftIsTheUsersAloneAndTheNextStartRemovesIt) {
  sentOnce("a", "Bookmarks", "sent\n");
  fs::remove_all(workspace() / "a");
  proxy.setRule([](const ProxiedRequest& r) {
    return r.method == "GET" && r.path.find("profile.tar.zst") != std::string::npos ? ProxyFault{ProxyFault::Hang, ""}
                                                                                    : ProxyFault{};
  });
  testsupport::ForkedWork forked([&] { static_cast<void>(sharedStart(home, targetOf("a"))); });
  ASSERT_GE(forked.pid(), 0);
  const pid_t child = forked.pid();
  const std::string left = "a.download.partial-" + std::to_string(child) + "-";
  const auto leftovers = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(workspace())) {
      if (entry.path().filename().string().starts_with(left)) names.push_back(entry.path().filename().string());
    }
    return names;
  };
  ASSERT_TRUE(eventually([&] { return !leftovers().empty(); }));
  forked.kill();
  expectTheUsersAlone(leftovers());

  proxy.clearRule();
  const auto started = sharedStart(home, targetOf("a"));
  ASSERT_TRUE(started) << started.error().message;
  (*started)(0);
  EXPECT_THAT(leftovers(), testing::IsEmpty());
  EXPECT_EQ(readText(workspace() / "a" / "Bookmarks"), "sent\n");
  struct stat st {};
  ASSERT_EQ(::stat((workspace() / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Each fault during a start: a clear answer, the profile and its state as they were, nothing
// half-unpacked left beside it, the lease let go. The copy here was never sent (未同步), so a
// download would also have kept it as a conflict: that too must wait for a whole download.
TEST_F(SharedTransfers, StartTheServerFailsLeavesTheProfileAsItWas) {
  struct Case {
    const char* what;
    ProxyFault fault;
    std::function<bool(const ProxiedRequest&)> hits;
    std::string msg;
  };
  const std::string brokenXml = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response>";
  const Case cases[] = {
      {"the archive cut short",
       {ProxyFault::CutShort, ""},
       [](const ProxiedRequest& r) { return r.method == "GET" && r.path.ends_with("/profile.tar.zst"); },
       std::string(kRemoteUnreachable) + "（连接中断）"},
      {"a PROPFIND answered with broken XML",
       {ProxyFault::Answer, testsupport::httpAnswer("207 Multi-Status", brokenXml, "application/xml")},
       [](const ProxiedRequest& r) { return r.method == "PROPFIND"; },
       std::string(kRemoteFailed) + "（服务器的回答无法读取）"},
      {"the record's GET a server error",
       {ProxyFault::Answer, testsupport::httpAnswer("500 Internal Server Error", "oops")},
       [](const ProxiedRequest& r) { return r.method == "GET" && r.path.ends_with("/record.json"); },
       std::string(kRemoteFailed) + "（HTTP 500）"},
  };
  olderHere();
  ASSERT_TRUE(changeSyncState(workspace().string(), [](SyncStateFile& file) {
    file.instances["a"].unsynced = true;
    return true;
  }));
  const std::string before = treeOf(workspace());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<int> hit{0};
    proxy.setRule([&](const ProxiedRequest& r) {
      if (!c.hits(r)) return ProxyFault{};
      ++hit;
      return c.fault;
    });
    const auto started = sharedStart(home, targetOf("a"));
    proxy.clearRule();
    EXPECT_GT(hit.load(), 0);
    ASSERT_FALSE(started);
    EXPECT_THAT(answerOf(started.error()), IsAnswer(1, c.msg));
    EXPECT_EQ(treeOf(workspace()), before);
    EXPECT_FALSE(leased("a"));
  }
}

TEST_F(SharedTransfers, UploadTheServerFailsIsUnsyncedWithTheLeaseKeptUntilItGoesThrough) {
  struct Case {
    const char* what;
    ProxyFault fault;
  };
  const Case cases[] = {
      {"a server error", {ProxyFault::Answer, testsupport::httpAnswer("500 Internal Server Error", "oops")}},
      {"no answer at all", {ProxyFault::Hang, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.fault.kind == ProxyFault::Hang ? "hung" : "failed";
    ASSERT_THAT(home.AddInstance(name), IsAnswer(200, "success"));
    writeText(workspace() / name / "Bookmarks", "to be sent\n");
    const auto started = sharedStart(home, targetOf(name));
    ASSERT_TRUE(started) << started.error().message;
    std::atomic<int> puts{0};
    proxy.setRule([&](const ProxiedRequest& r) {
      if (r.method != "PUT") return ProxyFault{};
      ++puts;
      return c.fault;
    });
    int status = -1;
    std::thread supervisor([&] { status = superviseSharedInstance(home, name, 0); });
    // A request never answered takes the stall's limit each time: one is enough to see.
    const int tries = c.fault.kind == ProxyFault::Hang ? 1 : 2;
    const bool retried = eventually([&] { return puts.load() >= tries && syncOf(name).value("unsynced", false); });
    EXPECT_TRUE(retried) << loggedText();
    EXPECT_TRUE(syncOf(name).contains("lockToken"));
    EXPECT_TRUE(leased(name));
    EXPECT_EQ(readText(workspace() / name / "Bookmarks"), "to be sent\n");
    EXPECT_FALSE(fs::exists(onServer(name + "/profile.tar.zst")));
    proxy.clearRule();
    supervisor.join();

    EXPECT_EQ(status, 0) << loggedText();
    EXPECT_FALSE(syncOf(name).value("unsynced", true));
    EXPECT_FALSE(syncOf(name).contains("lockToken"));
    EXPECT_EQ(syncOf(name).value("version", 0), 1);
    EXPECT_TRUE(fs::exists(onServer(name + "/profile.tar.zst")));
    EXPECT_THAT(readText(onServer(name + "/record.json")), HasSubstr(R"("version":1)"));
    EXPECT_FALSE(leased(name));
  }
}

TEST_F(SharedTransfers, WhatASupervisorKilledMidUploadLeftIsTheUsersAloneAndTheNextUploadRemovesIt) {
  // The supervisor runs in a child forked from this threaded test and starts its lease's thread.
  if (testsupport::kUnderThreadSanitizer) GTEST_SKIP() << "ThreadSanitizer ends a forked child that starts threads";
  ASSERT_THAT(home.AddInstance("a"), IsAnswer(200, "success"));
  writeText(workspace() / "a" / "Bookmarks", "to be sent\n");
  ASSERT_TRUE(sharedStart(home, targetOf("a")));
  // The server never answers the upload: the supervisor is killed while it waits, its archive
  // whole beside the instances.
  proxy.setRule([](const ProxiedRequest& r) {
    return r.method == "PUT" ? ProxyFault{ProxyFault::Hang, ""} : ProxyFault{};
  });
  testsupport::ForkedWork forked([&] { static_cast<void>(superviseSharedInstance(home, "a", 0)); });
  ASSERT_GE(forked.pid(), 0);
  const pid_t child = forked.pid();
  const std::string mark = ".partial-" + std::to_string(child) + "-";
  const auto leftovers = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(workspace())) {
      const std::string name = entry.path().filename().string();
      if (name.find(mark) != std::string::npos) names.push_back(name);
    }
    return names;
  };
  const bool uploading = eventually([&] {
    for (const std::string& name : leftovers()) {
      if (name.starts_with("a.upload" + mark) && name.find(".partial-", name.find(mark) + 1) == std::string::npos) {
        return true;
      }
    }
    return false;
  });
  ASSERT_TRUE(uploading) << testing::PrintToString(leftovers());
  forked.kill();
  expectTheUsersAlone(leftovers());

  proxy.clearRule();
  EXPECT_EQ(superviseSharedInstance(home, "a", 0), 0) << loggedText();
  EXPECT_THAT(leftovers(), testing::IsEmpty());
  EXPECT_TRUE(fs::exists(onServer("a/profile.tar.zst")));
}

// The state a supervisor leaves when it gave up, or its machine went, before the upload went
// through; meanwhile another machine sent version 2.
TEST_F(SharedTransfers, StartOfACopyNeverSentAfterTheServerMovedOnKeepsItAsAConflict) {
  olderHere();
  ASSERT_TRUE(changeSyncState(workspace().string(), [](SyncStateFile& file) {
    file.instances["a"].unsynced = true;
    return true;
  }));
  const auto started = sharedStart(home, targetOf("a"));
  ASSERT_TRUE(started) << started.error().message;
  (*started)(0);

  const std::string conflict = syncOf("a").value("conflict", "");
  ASSERT_THAT(conflict, StartsWith("a (冲突 "));
  EXPECT_EQ(readText(workspace() / conflict / "History"), "only here\n");
  EXPECT_EQ(readText(workspace() / "a" / "Bookmarks"), "sent\n");
  EXPECT_FALSE(syncOf("a").value("unsynced", true));
  EXPECT_EQ(syncOf("a").value("version", 0), 2);

  const Dto listed = home.ListInstanceSync();
  ASSERT_TRUE(listed.IsSuccess()) << listed.Msg;
  std::string rows;
  appendValue(rows, listed.Data);
  // Both rows, the conflict named in the instance's own.
  EXPECT_EQ(
      rows,
      R"([{"name":"a","localVersion":2,"serverVersion":2,"unsynced":false,"remoteOnly":false,"conflict":")" + conflict +
          R"(","damaged":false},{"name":")" + conflict +
          R"(","localVersion":0,"serverVersion":null,"unsynced":false,"remoteOnly":false,"conflict":null,"damaged":false}])");
}

}  // namespace
}  // namespace lumoset
