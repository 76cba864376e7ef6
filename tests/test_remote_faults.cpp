// The WebDAV client against a fake server that does what a real one will not on request: a
// server error, no answer at all, a body cut short of its Content-Length, a multistatus that
// is no XML; and a port nothing listens on. Each is its own kind of failure with a text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "remote/dav_client.h"
#include "support/dav_server.h"
#include "support/fake_http_server.h"

namespace lumoset::remote {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::FakeHttpServer;

// Hands the client canned replies as raw bytes and checks the kind and text of the failure that
// comes back. The length in the header is a parameter apart from the body, so a reply can promise
// more than it sends. A table covers the listing, with a new server and one propfind per case; the
// tests after it cover a download cut short and a port without a listener.
std::string answer(const std::string& statusLine, const std::string& body, std::size_t length) {
  return "HTTP/1.1 " + statusLine + "\r\nContent-Type: application/xml\r\nContent-Length: " + std::to_string(length) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST(DavClientFaults, EachBrokenAnswerIsItsOwnKindOfFailure) {
  // The root element is opened and never closed. Sent with its true length it is a whole answer
  // with broken XML, a BadAnswer; promised 100 bytes longer, the same text is CutShort.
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
    // Short limits keep the case without an answer quick: the client has to give up after at most
    // 3 seconds, within the 5 allowed below.
    account.lowSpeedTime = std::chrono::seconds(1);
    account.totalTimeout = std::chrono::milliseconds(3000);
    const auto url = parseDavUrl(server.url());
    ASSERT_TRUE(url);
    const auto started = std::chrono::steady_clock::now();
    const auto listed = propfind(account, *url, DavDepth::Zero);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, c.kind) << listed.error().error.text;
    EXPECT_THAT(listed.error().error.text, HasSubstr(c.text));
    // The text may name the method or the status, but not the account's password.
    EXPECT_THAT(listed.error().error.text, ::testing::Not(HasSubstr("secret")));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
}

TEST(DavClientFaults, AFileCutShortLeavesNothingBehind) {
  // Sends 9 bytes of a promised 1000, so the body ends while the client still expects 991.
  FakeHttpServer server(answer("200 OK", "only part", 1000));
  const auto url = parseDavUrl(server.url() + "profile.tar");
  ASSERT_TRUE(url);
  const fs::path target = fs::temp_directory_path() / ("lumoset-cut-" + std::to_string(::getpid()));
  const auto got = getFile(DavAccount{}, *url, target);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, DavFailure::CutShort);
  // A partial file left here could be taken for a whole download.
  EXPECT_FALSE(fs::exists(target));
}

TEST(DavClientFaults, APortNobodyListensOnIsRefused) {
  // With no listener the failure has to be Refused, apart from the TimedOut of a server that stays
  // silent.
  const auto url = parseDavUrl("http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()) + "/");
  ASSERT_TRUE(url);
  const auto listed = propfind(DavAccount{}, *url, DavDepth::Zero);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind, DavFailure::Refused);
}

}  // namespace
}  // namespace lumoset::remote
