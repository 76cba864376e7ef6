// The WebDAV client's pieces that need no server: which URLs are accepted and how they are
// normalised, hrefs resolved against the request, the XML reader's refusals, multistatus and
// lock answers read, the instance record's JSON and the lease's owner text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/xml.h"
#include "sharing/instance_record.h"
#include "sharing/lease_owner.h"
#include "sharing/webdav/multistatus.h"

namespace lumoset::remote {
namespace {

TEST(DavUrls, OnlyHttpsOrHttpToThisMachineWithoutCredentialsIsAccepted) {
  struct Case {
    const char* text;
    const char* normalised;  // nullptr: refused
  };
  const Case cases[] = {
      {"https://Cloud.Example.ORG/remote.php/dav/files/li/", "https://cloud.example.org/remote.php/dav/files/li/"},
      {"HTTPS://dav.example.org:8443", "https://dav.example.org:8443/"},
      {"http://127.0.0.1:8080/dav/", "http://127.0.0.1:8080/dav/"},
      {"http://127.254.0.9/dav/", "http://127.254.0.9/dav/"},
      {"http://localhost/dav", "http://localhost/dav"},
      {"http://[::1]:81/", "http://[::1]:81/"},
      {"https://dav.example.org/共享 空间/", "https://dav.example.org/%E5%85%B1%E4%BA%AB%20%E7%A9%BA%E9%97%B4/"},
      {"https://dav.example.org/a%2fb/%7e/./c/../d", "https://dav.example.org/a%2Fb/~/d"},
      {"http://192.168.1.5/dav/", nullptr},
      {"http://128.0.0.1/", nullptr},
      {"http://127.0.0.1.evil.example/", nullptr},
      {"http://localhost.example.org/", nullptr},
      {"http://[::2]/", nullptr},
      {"ftp://dav.example.org/", nullptr},
      {"dav.example.org/", nullptr},
      {"https://li:secret@dav.example.org/", nullptr},
      {"https://li@dav.example.org/", nullptr},
      {"https://dav.example.org/?x=1", nullptr},
      {"https://dav.example.org/#top", nullptr},
      {"https://dav.example.org:0/", nullptr},
      {"https://dav.example.org:99999/", nullptr},
      {"https://dav.example.org:8a/", nullptr},
      {"https://dav.example.org/%zz", nullptr},
      {"https://dav_example org/", nullptr},
      {"https:///path", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = parseDavUrl(c.text);
    if (c.normalised == nullptr) {
      ASSERT_FALSE(url) << urlText(*url);
      EXPECT_EQ(url.error().kind, DavFailure::BadUrl);
      EXPECT_THAT(url.error().error.text, ::testing::Not(::testing::HasSubstr("secret")));
    } else {
      ASSERT_TRUE(url) << url.error().error.text;
      EXPECT_EQ(urlText(*url), c.normalised);
    }
  }
}

TEST(DavUrls, MembersAreEncodedAndHrefsResolvedToThisServerOnly) {
  const auto folder = parseDavUrl("https://dav.example.org/dav/工作区/");
  ASSERT_TRUE(folder);
  const DavUrl member = memberUrl(*folder, "档案 1#?.tar", false);
  EXPECT_EQ(urlText(member),
            "https://dav.example.org/dav/%E5%B7%A5%E4%BD%9C%E5%8C%BA/%E6%A1%A3%E6%A1%88%201%23%3F.tar");
  EXPECT_EQ(lastName(member), "档案 1#?.tar");
  EXPECT_EQ(lastName(*folder), "工作区");
  EXPECT_EQ(urlText(parentUrl(member)), urlText(*folder));

  struct Case {
    const char* href;
    const char* resolved;  // nullptr: refused
    bool within = false;   // inside the folder asked about
  };
  const Case cases[] = {
      {"/dav/%e5%b7%a5%e4%bd%9c%e5%8c%ba/a", "https://dav.example.org/dav/%E5%B7%A5%E4%BD%9C%E5%8C%BA/a", true},
      {"/dav/工作区/", "https://dav.example.org/dav/%E5%B7%A5%E4%BD%9C%E5%8C%BA/", true},
      {"/dav/工作区", "https://dav.example.org/dav/%E5%B7%A5%E4%BD%9C%E5%8C%BA", true},
      // Dot segments, plain or escaped, and doubled slashes resolve before anything is compared.
      {"/dav/../../etc/", "https://dav.example.org/etc/"},
      {"/dav/工作区/%2e%2e/%2E%2E/etc/", "https://dav.example.org/etc/"},
      {"/dav/工作区/.%2e/x/", "https://dav.example.org/dav/x/"},
      {"/dav/工作区/./a/./", "https://dav.example.org/dav/%E5%B7%A5%E4%BD%9C%E5%8C%BA/a/", true},
      {"/dav//工作区//a//", "https://dav.example.org/dav/%E5%B7%A5%E4%BD%9C%E5%8C%BA/a/", true},
      {"/dav/工作区x/", "https://dav.example.org/dav/%E5%B7%A5%E4%BD%9C%E5%8C%BAx/"},
      {"/dav/工作区/a%2Fb/", "https://dav.example.org/dav/%E5%B7%A5%E4%BD%9C%E5%8C%BA/a%2Fb/", true},
      {"/dav/工作区/b", "https://dav.example.org/dav/%E5%B7%A5%E4%BD%9C%E5%8C%BA/b", true},
      {"c%20d", "https://dav.example.org/dav/%E5%B7%A5%E4%BD%9C%E5%8C%BA/c%20d", true},
      {"../e/", "https://dav.example.org/dav/e/"},
      {"https://DAV.example.org/dav/f", "https://dav.example.org/dav/f"},
      {"https://other.example.org/dav/f", nullptr},
      {"http://dav.example.org/dav/f", nullptr},
      {"https://dav.example.org:444/dav/f", nullptr},
      {"//other.example.org/x", nullptr},
      {"/dav/%4", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    const auto url = resolveHref(*folder, c.href);
    if (c.resolved == nullptr) {
      EXPECT_FALSE(url);
    } else {
      ASSERT_TRUE(url) << url.error().text;
      EXPECT_EQ(urlText(*url), c.resolved);
      EXPECT_EQ(isWithin(*url, *folder), c.within);
    }
  }
}

TEST(XmlReader, NamesCarryTheirNamespacesAndBadDocumentsAreRefused) {
  const auto tree =
      platform::parseXml(R"(<?xml version="1.0"?><a:x xmlns:a="DAV:" xmlns="urn:z"><y>t1<a:z/>t2</y></a:x>)");
  ASSERT_TRUE(tree) << tree.error().text;
  EXPECT_EQ(tree->ns, "DAV:");
  EXPECT_EQ(tree->name, "x");
  const platform::XmlElement* y = platform::findChild(*tree, "urn:z", "y");
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->text, "t1t2");
  EXPECT_NE(platform::findChild(*y, "DAV:", "z"), nullptr);
  EXPECT_EQ(platform::findChild(*tree, "DAV:", "y"), nullptr);

  std::string deep;
  for (int i = 0; i < 70; ++i) deep += "<d>";
  for (int i = 0; i < 70; ++i) deep += "</d>";
  struct Case {
    const char* what;
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"unclosed", "<a><b></a>", "mismatched tag"},
      {"empty", "", "no element"},
      {"text only", "hello", "syntax error"},
      {"too deep", deep, "deeper than 64"},
      {"an internal entity", R"(<?xml version="1.0"?><!DOCTYPE a [<!ENTITY e "x">]><a>&e;</a>)",
       "document type declaration"},
      {"an external entity", R"(<?xml version="1.0"?><!DOCTYPE a [<!ENTITY e SYSTEM "file:///etc/passwd">]><a>&e;</a>)",
       "document type declaration"},
      {"an undeclared prefix", "<p:a/>", "unbound prefix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parsed = platform::parseXml(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_THAT(parsed.error().text, ::testing::HasSubstr(c.reason));
  }
  EXPECT_FALSE(platform::parseXml("<a>" + std::string(100, 'x') + "</a>", platform::XmlLimits{64, 8}));
}

TEST(XmlReader, OnlyTheElementsNamedAreKeptAndTheirNumberIsBounded) {
  platform::XmlLimits limits;
  limits.keep = {{"urn:k", "item"}, {"urn:k", "name"}};
  limits.keepWhole = {{"urn:k", "note"}};
  const auto parsed = platform::parseXml(
      R"(<k:list xmlns:k="urn:k" xmlns:j="urn:j"><k:item><k:name>one</k:name><j:name>not read</j:name>)"
      R"(<k:junk>left out<k:name>inside junk</k:name></k:junk></k:item>)"
      R"(<k:note>n<j:any><j:deep>kept</j:deep></j:any></k:note><j:item>x</j:item></k:list>)",
      limits);
  ASSERT_TRUE(parsed) << parsed.error().text;
  ASSERT_EQ(parsed->children.size(), 2u);
  const platform::XmlElement& item = parsed->children[0];
  ASSERT_EQ(item.children.size(), 1u);
  EXPECT_EQ(item.children[0].name, "name");
  EXPECT_EQ(item.children[0].text, "one");
  EXPECT_EQ(item.text, "");  // the text inside a left-out element is not its parent's
  const platform::XmlElement& note = parsed->children[1];
  ASSERT_EQ(note.children.size(), 1u);
  ASSERT_EQ(note.children[0].children.size(), 1u);
  EXPECT_EQ(note.children[0].children[0].text, "kept");

  // A document of many elements left out is read; one of more kept than allowed is refused.
  std::string many = R"(<k:list xmlns:k="urn:k">)";
  for (int i = 0; i < 2000; ++i) many += "<k:junk/><k:item/>";
  many += "</k:list>";
  limits.maxElements = 1001;
  const auto few = platform::parseXml(many, limits);
  ASSERT_FALSE(few);
  EXPECT_THAT(few.error().text, ::testing::HasSubstr("more than 1001 elements"));
  limits.maxElements = 2001;
  const auto all = platform::parseXml(many, limits);
  ASSERT_TRUE(all) << all.error().text;
  EXPECT_EQ(all->children.size(), 2000u);
}

TEST(Multistatus, ResourcesAndTheirLocksAreRead) {
  const auto request = parseDavUrl("https://dav.example.org/dav/a/");
  ASSERT_TRUE(request);
  const std::string body = R"(<?xml version="1.0" encoding="utf-8"?>
<multistatus xmlns="DAV:" xmlns:x="urn:other">
 <response><href>/dav/a/</href>
  <propstat><prop><resourcetype><collection/></resourcetype>
   <lockdiscovery><activelock><locktype><write/></locktype><lockscope><exclusive/></lockscope>
    <depth>infinity</depth><owner><href>mailto:li</href></owner><timeout>Second-57</timeout>
    <locktoken><href>opaquelocktoken:1</href></locktoken><lockroot><href>https://dav.example.org/dav/a/</href></lockroot>
   </activelock></lockdiscovery></prop><status>HTTP/1.1 200 OK</status></propstat>
  <propstat><prop><getetag/></prop><status>HTTP/1.1 404 Not Found</status></propstat>
 </response>
 <response><href>%E6%A1%A3.tar</href>
  <propstat><prop><resourcetype/><getetag>W/"4-5"</getetag><getcontentlength>1234</getcontentlength>
   <getlastmodified>Sun, 03 Jan 2027 17:18:35 GMT</getlastmodified><x:getetag>"not DAV"</x:getetag></prop>
   <status>HTTP/1.1 200 OK</status></propstat>
 </response>
 <response><href>gone</href><status>HTTP/1.1 404 Not Found</status></response>
</multistatus>)";
  const auto resources = parseMultistatus(*request, body);
  ASSERT_TRUE(resources) << resources.error().text;
  ASSERT_EQ(resources->size(), 2u);
  const DavResource& folder = (*resources)[0];
  EXPECT_TRUE(folder.isFolder);
  EXPECT_FALSE(folder.etag);
  ASSERT_EQ(folder.locks.size(), 1u);
  EXPECT_EQ(folder.locks[0].token, "opaquelocktoken:1");
  EXPECT_EQ(folder.locks[0].owner, "mailto:li");
  EXPECT_TRUE(folder.locks[0].exclusive);
  EXPECT_EQ(folder.locks[0].timeout, 57);
  ASSERT_TRUE(folder.locks[0].root);
  EXPECT_TRUE(sameResource(*folder.locks[0].root, *request));
  const DavResource& file = (*resources)[1];
  EXPECT_EQ(urlText(file.url), "https://dav.example.org/dav/a/%E6%A1%A3.tar");
  EXPECT_FALSE(file.isFolder);
  EXPECT_EQ(file.etag, "W/\"4-5\"");
  EXPECT_EQ(file.length, 1234);
  EXPECT_EQ(file.lastModified, "Sun, 03 Jan 2027 17:18:35 GMT");

  // Responses that lead out of the folder asked about, however they are written, are left out.
  const auto outside =
      parseMultistatus(*request, R"(<D:multistatus xmlns:D="DAV:">)"
                                 R"(<D:response><D:href>/dav/a/</D:href></D:response>)"
                                 R"(<D:response><D:href>/dav/../../etc/</D:href></D:response>)"
                                 R"(<D:response><D:href>/dav/a/%2e%2e/%2E%2E/etc/</D:href></D:response>)"
                                 R"(<D:response><D:href>../b/</D:href></D:response>)"
                                 R"(<D:response><D:href>/dav/ab/</D:href></D:response>)"
                                 R"(<D:response><D:href>/dav/a/x/../../c/</D:href></D:response>)"
                                 R"(<D:response><D:href>/dav//a//y/</D:href></D:response>)"
                                 R"(</D:multistatus>)");
  ASSERT_TRUE(outside) << outside.error().text;
  ASSERT_EQ(outside->size(), 2u);
  EXPECT_EQ(urlText((*outside)[0].url), "https://dav.example.org/dav/a/");
  EXPECT_EQ(urlText((*outside)[1].url), "https://dav.example.org/dav/a/y/");

  for (
      const char* bad :
      {R"(<D:multistatus xmlns:D="DAV:"><D:response><D:href>https://evil.example/x</D:href></D:response></D:multistatus>)",
       R"(<D:multistatus xmlns:D="DAV:"><D:response><D:propstat/></D:response></D:multistatus>)",
       R"(<D:multistatus xmlns:D="DAV:"><D:response><D:href>x</D:href><D:propstat><D:prop><D:getcontentlength>-1</D:getcontentlength></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>)",
       R"(<D:prop xmlns:D="DAV:"/>)"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseMultistatus(*request, bad));
  }
  EXPECT_EQ(parseTimeout("Infinite"), std::nullopt);
  EXPECT_EQ(parseTimeout("Second-x"), std::nullopt);
}

TEST(InstanceRecord, WrittenAndReadBackToleratingUnknownMembersStrictOnKinds) {
  const InstanceRecord record{7, "desk-1", "李", "120.0.6099.224", "2026-12-18T03:16:25Z", 73400320};
  const std::string text = encodeInstanceRecord(record);
  EXPECT_EQ(
      text,
      R"({"version":7,"host":"desk-1","user":"李","browserVersion":"120.0.6099.224","time":"2026-12-18T03:16:25Z",)"
      R"("size":73400320})");
  const auto back = decodeInstanceRecord(text);
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(back->version, 7);
  EXPECT_EQ(back->size, 73400320);
  EXPECT_EQ(back->user, "李");
  EXPECT_EQ(back->browserVersion, "120.0.6099.224");

  const auto later = decodeInstanceRecord(
      R"({"version":9,"host":"h","user":"u","browserVersion":null,"time":"t","checksum":{"x":1}})");
  ASSERT_TRUE(later) << later.error().text;
  EXPECT_EQ(later->version, 9);
  EXPECT_FALSE(later->browserVersion);
  EXPECT_FALSE(later->size);  // a record of a writer that kept no size

  // The largest number every JSON reader holds exactly is the last one taken.
  const auto largest = decodeInstanceRecord(R"({"version":9007199254740991,"host":"h","user":"u","time":"t",)"
                                            R"("size":9007199254740991})");
  ASSERT_TRUE(largest) << largest.error().text;
  EXPECT_EQ(largest->version, kMaxRecordNumber);
  EXPECT_EQ(largest->size, kMaxRecordNumber);

  for (const char* bad : {R"([])",
                          R"(not json)",
                          R"({"host":"h","user":"u","time":"t"})",
                          R"({"version":"7","host":"h","user":"u","time":"t"})",
                          R"({"version":7.5,"host":"h","user":"u","time":"t"})",
                          R"({"version":-1,"host":"h","user":"u","time":"t"})",
                          R"({"version":18446744073709551615,"host":"h","user":"u","time":"t"})",
                          R"({"version":9223372036854775807,"host":"h","user":"u","time":"t"})",
                          R"({"version":9007199254740992,"host":"h","user":"u","time":"t"})",
                          R"({"version":1e300,"host":"h","user":"u","time":"t"})",
                          R"({"version":2.0,"host":"h","user":"u","time":"t"})",
                          R"({"version":-0.5,"host":"h","user":"u","time":"t"})",
                          R"({"version":null,"host":"h","user":"u","time":"t"})",
                          R"({"version":1,"host":"h","user":"u","time":"t","size":-1})",
                          R"({"version":1,"host":"h","user":"u","time":"t","size":9007199254740992})",
                          R"({"version":1,"host":"h","user":"u","time":"t","size":"12"})",
                          R"({"version":1,"host":"h","user":"u","time":"t","size":1.5})",
                          R"({"version":1,"host":3,"user":"u","time":"t"})",
                          R"({"version":1,"host":"h","user":null,"time":"t"})",
                          R"({"version":1,"host":"h","user":"u"})",
                          R"({"version":1,"host":"h","user":"u","time":"t","browserVersion":1})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(decodeInstanceRecord(bad));
  }
}

// The owner text names the holder's data directory by its id; a text of a Lumoset before ids
// reads with an empty id (its host and user tell the holder), and a text of another program or
// with members of the wrong kind is no owner of ours.
TEST(LeaseOwnerText, WrittenWithTheIdAndReadBackOldTextsWithoutOne) {
  const LeaseOwner owner{"desk-1", "李", "2026-12-18T03:16:25Z", "0f1e2d3c4b5a69788796a5b4c3d2e1f0"};
  const std::string text = encodeLeaseOwner(owner);
  EXPECT_EQ(text, R"({"lumoset":1,"id":"0f1e2d3c4b5a69788796a5b4c3d2e1f0","host":"desk-1","user":"李",)"
                  R"("since":"2026-12-18T03:16:25Z"})");
  EXPECT_EQ(decodeLeaseOwner(text), owner);

  struct Case {
    const char* text;
    std::optional<LeaseOwner> read;
  };
  const Case cases[] = {
      {R"({"lumoset":1,"host":"desk-1","user":"li","since":"2026-01-02T03:04:05Z"})",
       LeaseOwner{"desk-1", "li", "2026-01-02T03:04:05Z", ""}},
      {R"({"lumoset":1,"id":"ab","host":"h","user":"u","since":"s","later":[1]})", LeaseOwner{"h", "u", "s", "ab"}},
      {R"({"lumoset":1,"id":7,"host":"h","user":"u","since":"s"})", std::nullopt},
      {R"({"lumoset":1,"id":null,"host":"h","user":"u","since":"s"})", std::nullopt},
      {R"({"lumoset":1,"id":"ab","user":"u","since":"s"})", std::nullopt},
      {R"({"id":"ab","host":"h","user":"u","since":"s"})", std::nullopt},
      {R"(<D:href>mailto:someone@example.org</D:href>)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decodeLeaseOwner(c.text), c.read);
  }
}

}  // namespace
}  // namespace lumoset::remote
