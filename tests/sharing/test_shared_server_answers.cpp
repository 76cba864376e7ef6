// What a shared workspace takes of a server's answers, served hostile through the proxy in front
// of Apache: a record whose version is out of range marks that instance damaged and leaves the
// others working; a version at the bound is never raised past it; hrefs that lead out of the
// workspace's folder name no instance; a server that drips ends a start within the request's
// time; a download larger than its record states, or than the disk has room for, is refused.
// Each refusal leaves the workspace as it was and lets the lease go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "service/answers.h"
#include "sharing/instance_record.h"
#include "store/sync_state.h"
#include "support/answers.h"
#include "support/shared_workspace.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::IsAnswer;
using testsupport::ProxiedRequest;
using testsupport::ProxyFault;
using testsupport::readText;
using testsupport::writeText;

class SharedServerAnswers : public testsupport::SharedWorkspaceTest {
 protected:
  // The server's record of the instance with these members after its version.
  void serverRecord(const std::string& name, const std::string& version, const std::string& more = "") const {
    fs::create_directories(onServer(name));
    writeText(onServer(name) / "record.json", R"({"version":)" + version +
                                                  R"(,"host":"machine-b","user":"alice","browserVersion":"",)"
                                                  R"("time":"2026-01-02T03:04:05Z")" +
                                                  more + "}");
  }

  nlohmann::json syncRows() {
    const Dto listed = home.ListInstanceSync();
    EXPECT_TRUE(listed.IsSuccess()) << listed.Msg;
    return testsupport::answerData(listed);
  }
  static const nlohmann::json* rowOf(const nlohmann::json& rows, const std::string& name) {
    for (const auto& row : rows) {
      if (row.value("name", "") == name) return &row;
    }
    return nullptr;
  }
};

TEST_F(SharedServerAnswers, ARecordOutOfRangeMarksItsInstanceDamagedAndTheRestWorks) {
  sentOnce("good", "Bookmarks", "good\n");
  for (const char* version :
       {"9223372036854775807", "9007199254740992", "1.5", "-3", R"("7")", "null", "1e400", "2, \"size\": -1"}) {
    SCOPED_TRACE(version);
    serverRecord("bad", version);
    const nlohmann::json rows = syncRows();
    const nlohmann::json* bad = rowOf(rows, "bad");
    const nlohmann::json* good = rowOf(rows, "good");
    ASSERT_NE(bad, nullptr) << rows.dump();
    ASSERT_NE(good, nullptr) << rows.dump();
    EXPECT_TRUE(bad->value("damaged", false));
    EXPECT_TRUE((*bad)["serverVersion"].is_null());
    EXPECT_TRUE(bad->value("remoteOnly", false));
    EXPECT_FALSE(good->value("damaged", true));
    EXPECT_EQ((*good)["serverVersion"], 1);

    // The damaged one is not started; the other one is, as ever.
    const auto refused = sharedStart(home, targetOf("bad"));
    ASSERT_FALSE(refused);
    EXPECT_THAT(answerOf(refused.error()), IsAnswer(1, kServerRecordDamaged));
    EXPECT_FALSE(fs::exists(workspace() / "bad"));
    EXPECT_FALSE(leased("bad"));
    const auto started = sharedStart(home, targetOf("good"));
    ASSERT_TRUE(started) << started.error().message;
    (*started)(0);
    EXPECT_FALSE(leased("good"));
  }
}

// The last version a record holds is taken; the next upload would go past it, and is refused
// before anything is sent: the server's archive and record stay as they were.
TEST_F(SharedServerAnswers, AVersionAtTheBoundIsNeverRaisedPastIt) {
  sentOnce("a", "Bookmarks", "sent\n");
  const std::string largest = std::to_string(remote::kMaxRecordNumber);
  serverRecord("a", largest);
  const auto started = sharedStart(home, targetOf("a"));
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ(syncOf("a").value("version", std::int64_t{0}), remote::kMaxRecordNumber);
  writeText(workspace() / "a" / "Bookmarks", "changed here\n");
  const std::string archive = readText(onServer("a") / "profile.tar.zst");

  EXPECT_EQ(superviseSharedInstance(home, "a", 0), 1);
  EXPECT_THAT(loggedText(), HasSubstr(std::string(kVersionAtLimit) + ": a"));
  const auto record = remote::decodeInstanceRecord(readText(onServer("a") / "record.json"));
  ASSERT_TRUE(record) << record.error().text;
  EXPECT_EQ(record->version, remote::kMaxRecordNumber);
  EXPECT_EQ(readText(onServer("a") / "profile.tar.zst"), archive);
  EXPECT_TRUE(syncOf("a").value("unsynced", false));
  EXPECT_FALSE(leased("a"));
}

TEST_F(SharedServerAnswers, HrefsLeadingOutOfTheWorkspaceFolderNameNoInstance) {
  sentOnce("good", "Bookmarks", "good\n");
  const auto folder = [](const std::string& href) {
    return "<D:response><D:href>" + href +
           "</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>"
           "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
  };
  const std::string listing = R"(<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">)" +
                              folder("/dav/team/") + folder("/dav/team/good/") + folder("/dav/../../etc/") +
                              folder("/dav/team/%2e%2e/%2E%2E/etc/") + folder("/dav/team/..%2F..%2Fetc/") +
                              folder("/dav/team/good/inner/") + folder("/dav/team/.hidden/") + folder("/dav/other/") +
                              folder("http://127.0.0.1:1/dav/team/elsewhere/") + "</D:multistatus>";
  proxy.setRule([&](const ProxiedRequest& r) {
    if (r.method == "PROPFIND" && r.path == "/dav/team/") {
      return ProxyFault{ProxyFault::Answer, testsupport::httpAnswer("207 Multi-Status", listing, "application/xml")};
    }
    return ProxyFault{};
  });
  // A response of another server makes the answer malformed; without it the rest are left out.
  const Dto malformed = home.ListInstanceSync();
  EXPECT_THAT(malformed, IsAnswer(1, std::string(kRemoteFailed) + "（服务器的回答无法读取）"));

  const std::string sameServer = listing.substr(0, listing.find("<D:response><D:href>http://")) + "</D:multistatus>";
  proxy.setRule([&](const ProxiedRequest& r) {
    if (r.method == "PROPFIND" && r.path == "/dav/team/") {
      return ProxyFault{ProxyFault::Answer, testsupport::httpAnswer("207 Multi-Status", sameServer, "application/xml")};
    }
    return ProxyFault{};
  });
  const nlohmann::json rows = syncRows();
  ASSERT_EQ(rows.size(), 1u) << rows.dump();
  EXPECT_EQ(rows[0].value("name", ""), "good");
  for (const ProxiedRequest& seen : proxy.seen()) EXPECT_THAT(seen.path, ::testing::Not(HasSubstr("etc")));
}

TEST_F(SharedServerAnswers, AStartAgainstAServerThatDripsEndsWithinTheRequestsTime) {
  sandbox.setText("LUMOSET_SYNC_REQUEST_MS", "1000");
  sentOnce("a", "Bookmarks", "sent\n");
  serverRecord("a", "2");  // written before records kept a size: the archive's length bounds it
  struct Case {
    const char* what;
    std::string method;
    std::string pathEnd;
    std::string head;
  };
  const Case cases[] = {
      {"the folder's PROPFIND", "PROPFIND", "/dav/team/a/",
       "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n\r\n<"},
      {"the record", "GET", "/record.json", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{"},
      {"the archive", "GET", "/profile.tar.zst", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"},
  };
  const std::string before = treeOf(workspace());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<int> hit{0};
    proxy.setRule([&](const ProxiedRequest& r) {
      if (r.method != c.method || !r.path.ends_with(c.pathEnd)) return ProxyFault{};
      ++hit;
      return ProxyFault{ProxyFault::Drip, c.head};
    });
    const auto started = sharedStart(home, targetOf("a"));
    proxy.clearRule();
    EXPECT_EQ(hit.load(), 1);
    ASSERT_FALSE(started);
    EXPECT_THAT(answerOf(started.error()), IsAnswer(1, std::string(kRemoteUnreachable) + "（超时）"));
    EXPECT_EQ(treeOf(workspace()), before);
    EXPECT_FALSE(leased("a"));
  }
}

TEST_F(SharedServerAnswers, ADownloadBeyondTheRecordsSizeOrTheDisksRoomIsRefusedLeavingNothing) {
  // Two MiB that do not compress: an archive of about that size.
  ASSERT_TRUE(home.AddInstance("a").IsSuccess());
  std::mt19937 random(7);
  std::string noise(std::size_t{2} << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  writeText(workspace() / "a" / "History", noise);
  ASSERT_TRUE(sharedStart(home, targetOf("a")));
  ASSERT_EQ(superviseSharedInstance(home, "a", 0), 0) << loggedText();
  const auto sent = remote::decodeInstanceRecord(readText(onServer("a") / "record.json"));
  ASSERT_TRUE(sent) << sent.error().text;
  ASSERT_TRUE(sent->size);  // the uploader tells the archive's size
  EXPECT_EQ(*sent->size, static_cast<std::int64_t>(fs::file_size(onServer("a") / "profile.tar.zst")));
  fs::remove(workspace() / "a" / "History");

  struct Case {
    const char* what;
    std::int64_t size;
    ::testing::Matcher<const std::string&> msg;
  };
  const Case cases[] = {
      {"an archive far larger than its record states", 1000,
       std::string(kDownloadFailed) + "（" + kRemoteTooLarge + "）"},
      {"a record stating more than the disk holds", std::int64_t{1} << 50,
       ::testing::StartsWith("磁盘空间不足：需要 1024.0 TB，可用 ")},
  };
  const std::string before = treeOf(workspace());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    serverRecord("a", "2", R"(,"size":)" + std::to_string(c.size));
    const auto started = sharedStart(home, targetOf("a"));
    ASSERT_FALSE(started);
    EXPECT_THAT(answerOf(started.error()), IsAnswer(1, c.msg));
    EXPECT_EQ(treeOf(workspace()), before);
    EXPECT_FALSE(leased("a"));
  }
  // The size it states, the same archive comes down.
  serverRecord("a", "2", R"(,"size":)" + std::to_string(*sent->size));
  const auto started = sharedStart(home, targetOf("a"));
  ASSERT_TRUE(started) << started.error().message;
  (*started)(0);
  EXPECT_EQ(readText(workspace() / "a" / "History"), noise);
}

}  // namespace
}  // namespace lumoset
