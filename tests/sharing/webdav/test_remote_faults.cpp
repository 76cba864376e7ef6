// The WebDAV client against a fake server that does what a real one will not on request: a
// server error, no answer at all, a body cut short of its Content-Length, a multistatus that
// is no XML, an answer that drips, one larger than allowed; and a port nothing listens on. Each
// is its own kind of failure with a text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "sharing/webdav/dav_client.h"
#include "support/dav_server.h"
#include "support/fake_http_server.h"

namespace lumoset::remote {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::FakeHttpServer;

std::string answer(const std::string& statusLine, const std::string& body, std::size_t length) {
  return "HTTP/1.1 " + statusLine + "\r\nContent-Type: application/xml\r\nContent-Length: " + std::to_string(length) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST(DavClientFaults, EachBrokenAnswerIsItsOwnKindOfFailure) {
  const std::string partial = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">";
  struct Case {
    const char* what;
    std::optional<std::string> reply;
    DavFailure kind;
    const char* text;
  };
  const Case cases[] = {
      {"a server error", answer("500 Internal Server Error", "oops", 4), DavFailure::ServerError, "500"},
      {"a bad gateway", answer("502 Bad Gateway", "", 0), DavFailure::ServerError, "502"},
      {"no answer", std::nullopt, DavFailure::TimedOut, "PROPFIND"},
      {"a body cut short", answer("207 Multi-Status", partial, partial.size() + 100), DavFailure::CutShort, "PROPFIND"},
      {"a multistatus that is no XML", answer("207 Multi-Status", partial, partial.size()), DavFailure::BadAnswer,
       "xml:"},
      {"a multistatus of another namespace", answer("207 Multi-Status", "<multistatus/>", 14), DavFailure::BadAnswer,
       "not a DAV: <multistatus>"},
      {"a redirect, not followed", "HTTP/1.1 301 Moved\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n",
       DavFailure::BadAnswer, "301"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHttpServer server(c.reply);
    DavAccount account{"alice", "secret"};
    account.lowSpeedTime = std::chrono::seconds(1);
    account.totalTimeout = std::chrono::milliseconds(3000);
    const auto url = parseDavUrl(server.url());
    ASSERT_TRUE(url);
    const auto started = std::chrono::steady_clock::now();
    const auto listed = propfind(account, *url, DavDepth::Zero);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, c.kind) << listed.error().error.text;
    EXPECT_THAT(listed.error().error.text, HasSubstr(c.text));
    EXPECT_THAT(listed.error().error.text, ::testing::Not(HasSubstr("secret")));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
}

TEST(DavClientFaults, AFileCutShortLeavesNothingBehind) {
  FakeHttpServer server(answer("200 OK", "only part", 1000));
  const auto url = parseDavUrl(server.url() + "profile.tar");
  ASSERT_TRUE(url);
  const fs::path target = fs::temp_directory_path() / ("lumoset-cut-" + std::to_string(::getpid()));
  const auto got = getFile(DavAccount{}, *url, target);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, DavFailure::CutShort);
  EXPECT_FALSE(fs::exists(target));
}

// A server that sends two bytes a second passes any stall limit; the request's whole time ends
// it, for a request of no file and for a file's transfer (which leaves nothing behind).
TEST(DavClientFaults, AServerThatDripsIsEndedByTheWholeTime) {
  DavAccount account{"alice", "secret"};
  account.lowSpeedTime = std::chrono::seconds(30);
  account.totalTimeout = std::chrono::milliseconds(1500);
  account.minTransferRate = 1 << 20;  // the file's 100 kB add a second
  {
    FakeHttpServer server("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n\r\n<",
                          FakeHttpServer::Pace::Dripping);
    const auto listed = propfind(account, *parseDavUrl(server.url()), DavDepth::Zero);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, DavFailure::TimedOut) << listed.error().error.text;
  }
  {
    FakeHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", FakeHttpServer::Pace::Dripping);
    const fs::path target = fs::temp_directory_path() / ("lumoset-drip-" + std::to_string(::getpid()));
    const auto got = getFile(account, *parseDavUrl(server.url() + "profile.tar"), target, 100000);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, DavFailure::TimedOut) << got.error().error.text;
    EXPECT_FALSE(fs::exists(target));
  }
}

// A file larger than the caller allows is refused at its Content-Length, or cut off as it comes
// where the server gives none or a false one; nothing of it is left. A PROPFIND's answer is read
// up to its cap, and what it holds besides the properties read costs nothing.
TEST(DavClientFaults, AnswersLargerThanAllowedAreRefusedAndNothingIsLeft) {
  const std::string body(5000, 'z');
  struct Case {
    const char* what;
    std::string reply;
  };
  const Case cases[] = {
      {"a Content-Length beyond the limit", answer("200 OK", body, body.size())},
      {"no Content-Length, the body until the connection ends", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body},
      {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1388\r\n" + body + "\r\n0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHttpServer server(c.reply);
    const fs::path target = fs::temp_directory_path() / ("lumoset-large-" + std::to_string(::getpid()));
    const auto got = getFile(DavAccount{}, *parseDavUrl(server.url() + "profile.tar"), target, 4096);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, DavFailure::TooLarge) << got.error().error.text;
    EXPECT_THAT(got.error().error.text, HasSubstr("larger than 4096 bytes"));
    EXPECT_FALSE(fs::exists(target));
  }
  {
    // Within the limit the same file comes whole.
    FakeHttpServer server(answer("200 OK", body, body.size()));
    const fs::path target = fs::temp_directory_path() / ("lumoset-fits-" + std::to_string(::getpid()));
    const auto got = getFile(DavAccount{}, *parseDavUrl(server.url() + "profile.tar"), target, 5000);
    ASSERT_TRUE(got) << got.error().error.text;
    EXPECT_EQ(fs::file_size(target), 5000u);
    fs::remove(target);
  }

  const std::string head = R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:" xmlns:x="urn:x">)"
                           R"(<D:response><D:href>/dav/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>)"
                           R"(</D:resourcetype>)";
  const std::string tail = R"(</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>)";
  const auto junk = [](std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += "<x:a>.</x:a>";
    return out;
  };
  {
    // Four MiB of elements of no interest: the answer is read, the one resource in it.
    const std::string document = head + junk(std::size_t{4} << 20) + tail;
    FakeHttpServer server(answer("207 Multi-Status", document, document.size()));
    const auto listed = propfind(DavAccount{}, *parseDavUrl(server.url()), DavDepth::Zero);
    ASSERT_TRUE(listed) << listed.error().error.text;
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_TRUE(listed->front().isFolder);
  }
  {
    const std::string document = head + junk(kMultistatusMaxBytes) + tail;
    FakeHttpServer server(answer("207 Multi-Status", document, document.size()));
    const auto listed = propfind(DavAccount{}, *parseDavUrl(server.url()), DavDepth::Zero);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, DavFailure::TooLarge) << listed.error().error.text;
  }
}

TEST(DavClientFaults, APortNobodyListensOnIsRefused) {
  const auto url = parseDavUrl("http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()) + "/");
  ASSERT_TRUE(url);
  const auto listed = propfind(DavAccount{}, *url, DavDepth::Zero);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind, DavFailure::Refused);
}

}  // namespace
}  // namespace lumoset::remote
