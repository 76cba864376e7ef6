// The password on its way to the server when the environment names a proxy: plain http to
// this machine goes through none, and https goes through one only as a CONNECT tunnel, so that
// no proxy ever reads the Authorization header. The proxy is a fake on loopback that refuses
// every request (403) and keeps what it got.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "sharing/webdav/dav_client.h"
#include "support/fake_http_server.h"
#include "support/sandbox.h"

namespace lumoset::remote {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using testsupport::FakeHttpServer;

constexpr char kRefused[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr char kAsking[] =
    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"dav\"\r\nContent-Length: 0\r\n"
    "Connection: close\r\n\r\n";

TEST(DavClientProxy, TheAuthorizationHeaderReachesNoProxy) {
  struct Case {
    const char* variable;
    bool forHttps;  // whether the variable names a proxy for https as well
  };
  const Case cases[] = {
      {"http_proxy", false}, {"ALL_PROXY", true}, {"all_proxy", true}, {"HTTPS_PROXY", true}, {"https_proxy", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    testsupport::Sandbox sandbox;
    sandbox.setText("no_proxy", "");
    sandbox.setText("NO_PROXY", "");
    const FakeHttpServer proxy{std::string(kRefused)};
    sandbox.setText(c.variable, "http://127.0.0.1:" + std::to_string(proxy.port()));
    const DavAccount account{"alice", "pa55-w0rd"};

    const FakeHttpServer server{std::string(kAsking)};
    const auto folder = parseDavUrl(server.url());
    ASSERT_TRUE(folder);
    const auto listed = propfind(account, *folder, DavDepth::Zero);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, DavFailure::CredentialsRefused) << listed.error().error.text;
    EXPECT_THAT(proxy.requests(), IsEmpty());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_THAT(server.requests().front(), HasSubstr("Authorization: Basic "));

    if (!c.forHttps) continue;
    // Nothing listens there: only the proxy is ever reached.
    const auto secure = parseDavUrl("https://127.0.0.1:1/dav/");
    ASSERT_TRUE(secure);
    ASSERT_FALSE(propfind(account, *secure, DavDepth::Zero));
    const auto tunnelled = proxy.requests();
    ASSERT_THAT(tunnelled, Not(IsEmpty()));
    for (const std::string& request : tunnelled) {
      EXPECT_THAT(request, StartsWith("CONNECT 127.0.0.1:"));
      EXPECT_THAT(request, Not(HasSubstr("Authorization")));
      EXPECT_THAT(request, Not(HasSubstr("authorization")));
    }
  }
}

}  // namespace
}  // namespace lumoset::remote
