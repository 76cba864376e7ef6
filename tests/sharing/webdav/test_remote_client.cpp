// The WebDAV client against a real server: Apache's mod_dav started by the fixture for each
// test. Folders, files byte for byte (CJK names, a few MB streamed), locks held, refused to
// another client with their owner named, refreshed, released and run out, MOVE under its lock
// and ETag conditions, and credentials refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "sharing/webdav/dav_client.h"
#include "support/dav_server.h"

namespace lumoset::remote {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::DavServer;
using testsupport::readText;
using testsupport::writeText;

// Runs the WebDAV client's calls against a server that belongs to the fixture, and checks results
// both through the client's answers and on the server's own disk. Each test starts from an empty
// local directory and the parsed root URL, makes a folder under that root, and passes its URL on
// to the calls for files, locks and moves. Two accounts stand for two clients competing for one
// folder. A lock's token has to be carried from the call that took it into later writes,
// refreshes, moves and the release, so the order of calls within a test matters.
class DavClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in place, so the pattern is a mutable string and
    // is copied to local only after the call succeeds.
    std::string pattern = (fs::temp_directory_path() / "lumoset-dav-client-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    local = pattern;
    auto url = parseDavUrl(server.url());
    ASSERT_TRUE(url) << url.error().error.text;
    root = *url;
  }
  void TearDown() override {
    // With an error code remove_all reports a failure instead of throwing, so a failed cleanup
    // does not fail the test.
    std::error_code ec;
    fs::remove_all(local, ec);
  }

  // A failure here is recorded without ending the test, and the URL is returned either way; the
  // caller's next request then fails too. The true marks the URL as a folder's, where files are
  // named with false.
  DavUrl folder(const std::string& name) {
    const DavUrl url = memberUrl(root, name, true);
    const auto made = makeFolder(first, url);
    EXPECT_TRUE(made) << made.error().error.text;
    return url;
  }

  // Constructed with the fixture, before SetUp asks it for its URL. GoogleTest makes a new fixture
  // object for each test, so no folder or lock carries over from one to the next.
  DavServer server;
  fs::path local;
  DavUrl root;
  DavAccount first{DavServer::kUser, DavServer::kPassword};
  DavAccount second{DavServer::kOtherUser, DavServer::kOtherPassword};
};

// The fixed seed gives the same bytes on each run, and each call starts the sequence anew: the 17
// bytes of a short file are the first 17 of a longer one. A size of 0 gives an empty string.
std::string randomBytes(std::size_t size) {
  std::mt19937 random(42);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST_F(DavClientTest, FilesGoUpAndComeBackByteForByteUnderCjkNames) {
  const DavUrl instance = folder("工作区 一");
  // Three edges: 3 << 20 is 3,145,728 bytes, sent under a CJK name; an empty file; and a name
  // whose space, percent sign and hash would break or cut short a URL if they were not escaped.
  for (const auto& [name, size] :
       {std::pair{std::string("档案.tar.zst"), std::size_t{3} << 20}, std::pair{std::string("空"), std::size_t{0}},
        std::pair{std::string("a b%c#d"), std::size_t{17}}}) {
    SCOPED_TRACE(name);
    const std::string bytes = randomBytes(size);
    writeText(local / "up", bytes);
    const DavUrl file = memberUrl(instance, name, false);
    // Starting at 0 lets the empty file pass whether or not progress is reported for it; for the
    // others the last report has to equal the whole size.
    std::int64_t lastSent = 0;
    const auto put = putFile(first, file, local / "up", std::nullopt, [&](const platform::HttpProgress& p) {
      lastSent = p.sent;
      return true;
    });
    ASSERT_TRUE(put) << put.error().error.text;
    EXPECT_EQ(lastSent, static_cast<std::int64_t>(size));
    // On the server's disk under its own (decoded) name.
    EXPECT_EQ(readText(server.files() / testsupport::u8path("工作区 一") / testsupport::u8path(name)), bytes);
    const auto got = getFile(first, file, local / "down");
    ASSERT_TRUE(got) << got.error().error.text;
    EXPECT_EQ(got->length, static_cast<std::int64_t>(size));
    EXPECT_TRUE(got->etag.has_value());
    EXPECT_EQ(readText(local / "down"), bytes);
  }
  // The listing names them as they were given, resolved to full URLs of this server.
  const auto listed = propfind(first, instance, DavDepth::One);
  ASSERT_TRUE(listed) << listed.error().error.text;
  std::vector<std::string> names;
  for (const DavResource& resource : *listed) names.push_back(lastName(resource.url));
  // Depth One answers with the folder itself as well as its members, hence four names for three
  // files.
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("工作区 一", "档案.tar.zst", "空", "a b%c#d"));
  for (const DavResource& resource : *listed) {
    EXPECT_EQ(resource.isFolder, lastName(resource.url) == "工作区 一");
    if (lastName(resource.url) == "档案.tar.zst") {
      EXPECT_EQ(resource.length, std::int64_t{3} << 20);
    }
  }
}

TEST_F(DavClientTest, MissingThingsAreToldApart) {
  const DavUrl nowhere = memberUrl(root, "nowhere", true);
  const auto listed = propfind(first, nowhere, DavDepth::Zero);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind, DavFailure::Missing);
  // A folder in a missing folder: 409.
  const auto made = makeFolder(first, memberUrl(nowhere, "deeper", true));
  ASSERT_FALSE(made);
  // The 409 for a missing parent is told as the same kind as the missing folder above; only the
  // status keeps them apart.
  EXPECT_EQ(made.error().kind, DavFailure::Missing);
  EXPECT_EQ(made.error().status, 409);
  const auto got = getFile(first, memberUrl(root, "none.bin", false), local / "down");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, DavFailure::Missing);
  // A download that fails must not leave a file at its target, where it could pass for a fetched
  // one.
  EXPECT_FALSE(fs::exists(local / "down"));
}

// The cap on a PROPFIND's answer leaves room: Apache's listing of a workspace of 1,000
// instances, each of a CJK name and each leased, is read whole and is far below the cap.
TEST_F(DavClientTest, AListingOfAThousandLeasedInstancesFitsWellWithinTheCap) {
  const DavUrl workspace = folder("团队工作区");
  for (int i = 0; i < 1000; ++i) {
    // Counting from 10000 to 10999 keeps the names equally long, so each instance adds about the
    // same to the listing.
    const DavUrl instance = memberUrl(workspace, "浏览器实例-" + std::to_string(10000 + i), true);
    ASSERT_TRUE(makeFolder(first, instance));
    // The 600 seconds have to outlast the rest of the loop and both listings: a lock that ran out
    // would make the answer smaller and fail the lock check at the end.
    const auto lock =
        takeLock(first, instance, R"({"host":"desk-of-someone","user":"alice","since":"2027-01-05T03:04:05Z"})", 600);
    ASSERT_TRUE(lock) << lock.error().error.text;
  }
  // Sent by hand because propfind returns parsed resources, while the size of the raw answer is
  // what is measured here. Asking for lockdiscovery brings each lock's owner text into that size.
  platform::HttpRequest request;
  request.method = "PROPFIND";
  request.url = urlText(workspace);
  request.user = DavServer::kUser;
  request.password = DavServer::kPassword;
  request.headers = {{"Depth", "1"}};
  request.body =
      R"(<?xml version="1.0" encoding="utf-8"?><D:propfind xmlns:D="DAV:"><D:prop><D:resourcetype/><D:getetag/>)"
      R"(<D:getcontentlength/><D:getlastmodified/><D:lockdiscovery/></D:prop></D:propfind>)";
  request.bodyLimit = kMultistatusMaxBytes;
  const auto raw = platform::exchange(request);
  ASSERT_TRUE(raw) << raw.error().error.text;
  ASSERT_EQ(raw->status, 207);
  RecordProperty("multistatusBytes", static_cast<int>(raw->body.size()));
  EXPECT_LT(raw->body.size(), kMultistatusMaxBytes / 4);

  const auto listed = propfind(first, workspace, DavDepth::One);
  ASSERT_TRUE(listed) << listed.error().error.text;
  // The 1,000 instances and the workspace folder itself.
  ASSERT_EQ(listed->size(), 1001u);
  // rfind from position 0 can match only at the start, so this is a prefix test: the last entry is
  // an instance, read through to its lock.
  EXPECT_EQ(lastName(listed->back().url).rfind("浏览器实例-", 0), 0u);
  EXPECT_EQ(listed->back().locks.size(), 1u);
}

TEST_F(DavClientTest, AWrongPasswordIsRefusedAsCredentials) {
  // A known user with a wrong password and an unknown user must look the same to the caller.
  for (const DavAccount& account : {DavAccount{DavServer::kUser, "wrong"}, DavAccount{"nobody-known", "x"}}) {
    const auto listed = propfind(account, root, DavDepth::Zero);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, DavFailure::CredentialsRefused);
    EXPECT_EQ(listed.error().status, 401);
    EXPECT_THAT(listed.error().error.text, ::testing::Not(HasSubstr(DavServer::kPassword)));
  }
}

TEST_F(DavClientTest, ALockIsRefusedToAnotherClientWithItsOwnerNamedUntilReleased) {
  const DavUrl instance = folder("a");
  const auto held = takeLock(first, instance, "Lumoset on desk-1 by alice", 120);
  ASSERT_TRUE(held) << held.error().error.text;
  EXPECT_THAT(held->token, ::testing::StartsWith("opaquelocktoken:"));
  EXPECT_EQ(held->timeout, 120);
  EXPECT_EQ(held->owner, "Lumoset on desk-1 by alice");

  const auto refused = takeLock(second, instance, "Lumoset on desk-2 by bob", 120);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, DavFailure::Locked);
  EXPECT_EQ(refused.error().status, 423);
  EXPECT_EQ(refused.error().lockHolder, "Lumoset on desk-1 by alice");
  // Nor can the other client write into the locked folder.
  writeText(local / "up", "theirs");
  const auto put = putFile(second, memberUrl(instance, "f", false), local / "up", std::nullopt);
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error().kind, DavFailure::Locked);
  EXPECT_EQ(put.error().lockHolder, "Lumoset on desk-1 by alice");
  // The holder writes with its token.
  const DavLockRef lock{instance, held->token};
  ASSERT_TRUE(putFile(first, memberUrl(instance, "f", false), local / "up", lock));

  // A refresh keeps the token and replaces the time, 120 seconds becoming 300, so references
  // already made from the token stay valid.
  const auto refreshed = refreshLock(first, lock, 300);
  ASSERT_TRUE(refreshed) << refreshed.error().error.text;
  EXPECT_EQ(refreshed->token, held->token);
  EXPECT_EQ(refreshed->timeout, 300);

  ASSERT_TRUE(releaseLock(first, lock));
  // The token is unknown to the server once released. With nobody else holding the folder, both a
  // refresh and a second release answer LockLost.
  const auto again = refreshLock(first, lock, 60);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, DavFailure::LockLost);
  const auto released = releaseLock(first, lock);
  ASSERT_FALSE(released);
  EXPECT_EQ(released.error().kind, DavFailure::LockLost);
  const auto taken = takeLock(second, instance, "Lumoset on desk-2 by bob", 60);
  EXPECT_TRUE(taken) << taken.error().error.text;
}

TEST_F(DavClientTest, ALockThatRunsOutGoesToTheOtherClient) {
  const DavUrl instance = folder("a");
  // One second is the least Apache grants (Second-0 is taken as no end at all).
  const auto held = takeLock(first, instance, "first", 1);
  ASSERT_TRUE(held) << held.error().error.text;
  EXPECT_EQ(held->timeout, 1);
  EXPECT_FALSE(takeLock(second, instance, "second", 60));
  // Apache counts in whole seconds: the lock is gone two seconds on at the latest.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  const auto taken = takeLock(second, instance, "second", 60);
  ASSERT_TRUE(taken) << taken.error().error.text;
  const auto lost = refreshLock(first, DavLockRef{instance, held->token}, 60);
  ASSERT_FALSE(lost);
  // Unlike a refresh after a plain release, which answers LockLost, this one meets another
  // client's lock, so the answer is Locked and names the new holder.
  EXPECT_EQ(lost.error().kind, DavFailure::Locked);
  EXPECT_EQ(lost.error().lockHolder, "second");
}

TEST_F(DavClientTest, AMoveReplacesTheArchiveOnlyWhileItsEtagAndLockHold) {
  const DavUrl instance = folder("a");
  const auto held = takeLock(first, instance, "first", 120);
  ASSERT_TRUE(held) << held.error().error.text;
  const DavLockRef lock{instance, held->token};
  const DavUrl archive = memberUrl(instance, "profile.tar", false);
  // The upload lies beside the archive inside the locked folder, so the one lock covers both ends
  // of the move.
  const DavUrl upload = memberUrl(instance, "profile.tar.part", false);
  writeText(local / "old", "old archive");
  const auto first_put = putFile(first, archive, local / "old", lock);
  ASSERT_TRUE(first_put) << first_put.error().error.text;
  const auto listed = propfind(first, archive, DavDepth::Zero);
  ASSERT_TRUE(listed && listed->size() == 1);
  const std::string etag = *listed->front().etag;
  writeText(local / "new", "new archive");
  ASSERT_TRUE(putFile(first, upload, local / "new", lock));

  struct Case {
    const char* what;
    MoveConditions conditions;
    DavFailure kind;
  };
  // Each row spoils one condition. The values are, in order, whether to overwrite, the lock, the
  // ETag expected of the archive and the one expected of the upload. ETags carry their quotes as
  // part of the value, and an absent one is not checked.
  const Case refusals[] = {
      {"a stale ETag", {true, lock, "\"stale\"", std::nullopt}, DavFailure::PreconditionFailed},
      {"no lock token", {true, std::nullopt, etag, std::nullopt}, DavFailure::Locked},
      {"a source ETag that is not the upload's",
       {true, lock, std::nullopt, "\"stale\""},
       DavFailure::PreconditionFailed},
      {"no overwriting", {false, lock, etag, std::nullopt}, DavFailure::PreconditionFailed},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.what);
    const auto moved = moveResource(first, upload, archive, c.conditions);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().kind, c.kind) << moved.error().error.text;
    // The rows share both files, so a refused move must change neither: the next row and the final
    // move rely on the same upload and the same ETag.
    EXPECT_EQ(readText(server.files() / "a" / "profile.tar"), "old archive");
    EXPECT_EQ(readText(server.files() / "a" / "profile.tar.part"), "new archive");
  }
  const auto moved = moveResource(first, upload, archive, MoveConditions{true, lock, etag, std::nullopt});
  ASSERT_TRUE(moved) << moved.error().error.text;
  EXPECT_EQ(readText(server.files() / "a" / "profile.tar"), "new archive");
  EXPECT_FALSE(fs::exists(server.files() / "a" / "profile.tar.part"));
  const auto after = propfind(first, archive, DavDepth::Zero);
  ASSERT_TRUE(after && after->size() == 1);
  // The replaced archive has a new ETag, so a client still holding the old one would be refused as
  // in the stale row.
  EXPECT_NE(after->front().etag, etag);
  ASSERT_TRUE(removeResource(first, archive, lock));
  EXPECT_FALSE(fs::exists(server.files() / "a" / "profile.tar"));
}

}  // namespace
}  // namespace lumoset::remote
