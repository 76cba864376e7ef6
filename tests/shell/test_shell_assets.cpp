// Serving the embedded page: index.html with the shell's scripts, files with their content
// types, the shell's scripts with the bindings table, and 404s. Uses the small fixture tree in
// tests/fixtures/shell_page, embedded by the same generator as the real page.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/assets.h"

namespace lumoset::shell {

// Declared outside the unnamed namespace below because it is defined in another translation unit;
// inside, the name would get internal linkage and the call would not link.
EmbeddedTree fixturePageFiles();

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kTags =
    "<script src=\"/__lumoset/ipc.js\"></script><script src=\"/__lumoset/runtime.js\"></script>";

// Looks a file up by its exact path and copies its bytes. A missing path fails the test but still
// returns an empty text, so the caller's comparison runs and fails as well.
std::string fileOf(EmbeddedTree tree, std::string_view path) {
  for (const EmbeddedFile& f : tree) {
    if (f.path == path) return std::string(f.data);
  }
  ADD_FAILURE() << "no embedded file " << path;
  return {};
}

TEST(EmbeddedTree, HoldsEveryFileByteForByteSortedByPath) {
  std::vector<std::string> paths;
  for (const EmbeddedFile& f : fixturePageFiles()) paths.emplace_back(f.path);
  EXPECT_THAT(paths, ::testing::ElementsAre("LICENSE", "assets/app.js", "assets/font.woff2", "assets/logo",
                                            "assets/style.css", "index.html"));
  // The explicit lengths (18 here, 16 below) matter because the contents hold zero bytes: built
  // from the literal alone, the text would end at the first zero, after 4 bytes here.
  EXPECT_EQ(fileOf(fixturePageFiles(), "assets/font.woff2"), std::string("wOF2\0\1\0\0fake font\n", 18));
  EXPECT_EQ(fileOf(fixturePageFiles(), "assets/logo"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
}

class Serving : public ::testing::Test {
 protected:
  // The JSON text is the bindings table; it comes back unchanged in front of runtime.js, as the
  // test of the shell's scripts shows.
  PageServer server{fixturePageFiles(), runtimeFiles(), R"({"main":{"App":["Greet"]}})"};
  std::string index = fileOf(fixturePageFiles(), "index.html");
};

TEST_F(Serving, AnswersIndexWithTheShellScriptsFirstInHead) {
  std::string expected = index;
  // The 6 is the length of "<head>", so the tags land right behind it. This needs the fixture's
  // index.html to contain that tag in lower case and without attributes.
  expected.insert(expected.find("<head>") + 6, kTags);
  // Any path that ends in a slash after cleaning answers the index, whether or not such a
  // directory exists in the tree; "/assets/.." cleans to "/". Query and fragment play no part.
  for (const char* path : {"/", "/index.html", "/assets/", "/deep/er/", "/deep/index.html", "/?from=start", "//",
                           "/assets/..", "/index.html#top"}) {
    SCOPED_TRACE(path);
    Response r = server.get(path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(r.body, expected);
  }
}

TEST_F(Serving, AnswersFilesWithTheirContentType) {
  struct Case {
    const char* path;
    const char* file;
    const char* type;
  };
  // Each row pairs a request path with the embedded file whose bytes must come back. In the last
  // group %61 decodes to "a", the doubled slash and the ".." are resolved, and a ".." above the
  // root is dropped, so "/../../LICENSE" is "/LICENSE".
  const Case cases[] = {
      {"/assets/app.js", "assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/style.css", "assets/style.css", "text/css; charset=utf-8"},
      {"/assets/font.woff2", "assets/font.woff2", "font/woff2"},
      // no extension: the first bytes tell
      {"/assets/logo", "assets/logo", "image/png"},
      {"/LICENSE", "LICENSE", "text/plain; charset=utf-8"},
      // the path is decoded and cleaned first
      {"/%61ssets/app.js", "assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/../assets//app.js?v=2", "assets/app.js", "text/javascript; charset=utf-8"},
      {"/../../LICENSE", "LICENSE", "text/plain; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Response r = server.get(c.path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, c.type);
    EXPECT_EQ(r.body, fileOf(fixturePageFiles(), c.file));
  }
}

TEST_F(Serving, AnswersNotFoundForAnythingElse) {
  // A directory without its closing slash is no file and gets 404, unlike "/assets/", which
  // answers the index. Paths are case-sensitive, and an unknown name under the scripts' prefix
  // does not fall back to the page.
  for (const char* path :
       {"/missing.js", "/assets", "/ASSETS/app.js", "/__lumoset/missing.js", "/__lumoset", "/etc/passwd"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(server.get(path).status, 404);
  }
}

TEST_F(Serving, ServesTheShellScriptsWithTheBindingsBeforeTheRuntime) {
  Response ipc = server.get("/__lumoset/ipc.js");
  EXPECT_EQ(ipc.status, 200);
  EXPECT_EQ(ipc.contentType, "text/javascript; charset=utf-8");
  EXPECT_EQ(ipc.body, fileOf(runtimeFiles(), "ipc.js"));

  Response runtime = server.get("/__lumoset/runtime.js");
  EXPECT_EQ(runtime.status, 200);
  EXPECT_EQ(runtime.body,
            "window.__lumosetBindings = {\"main\":{\"App\":[\"Greet\"]}};\n" + fileOf(runtimeFiles(), "runtime.js"));
}

TEST(ServingWithoutIndex, AnswersABuiltInPageThatStillCarriesTheScripts) {
  // A tree with a script but no index.html: "/" must still answer 200 with both script tags, and
  // the embedded file stays reachable beside the built-in page.
  const EmbeddedFile only[] = {{"app.js", "x"}};
  PageServer server(only, runtimeFiles(), "{}");
  Response r = server.get("/");
  EXPECT_EQ(r.status, 200);
  EXPECT_THAT(r.body, HasSubstr(std::string("<head>") + kTags));
  EXPECT_EQ(server.get("/app.js").body, "x");
}

TEST(InsertIntoHead, PutsTheTagsRightAfterTheOpeningHeadTag) {
  struct Case {
    const char* what;
    const char* html;
    const char* expected;
  };
  // With a head, the tags go behind the > that closes its opening tag, not behind a > within a
  // quoted attribute. Without one, a whole head is made: after the opening html tag, else after
  // the doctype, else at the very start.
  const Case cases[] = {
      {"plain head", "<html><head><title>t</title></head></html>", "<html><head>TAGS<title>t</title></head></html>"},
      {"upper case with attributes", "<HTML><HEAD lang=\"en\"><meta></HEAD>",
       "<HTML><HEAD lang=\"en\">TAGS<meta></HEAD>"},
      {"a > inside an attribute value", "<head data-x='a>b'><meta>", "<head data-x='a>b'>TAGS<meta>"},
      {"a head inside a comment is not the head", "<!-- <head> --><head><meta>", "<!-- <head> --><head>TAGS<meta>"},
      {"header is not head", "<html><body><header>h</header></body></html>",
       "<html><head>TAGS</head><body><header>h</header></body></html>"},
      {"no head: one is made after <html>", "<!doctype html><html lang=\"en\"><body></body></html>",
       "<!doctype html><html lang=\"en\"><head>TAGS</head><body></body></html>"},
      {"neither head nor html", "<!DOCTYPE html><p>x</p>", "<!DOCTYPE html><head>TAGS</head><p>x</p>"},
      {"a bare fragment", "<p>x</p>", "<head>TAGS</head><p>x</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(insertIntoHead(c.html, "TAGS"), c.expected);
  }
}

TEST(SniffContentType, RecognisesTheCommonSignatures) {
  struct Case {
    // A std::string rather than a const char*, because some rows hold zero bytes and give their
    // length explicitly, such as 16 for the WEBP row.
    std::string data;
    const char* type;
  };
  // Spaces before the markup are skipped. When no signature fits, readable text and empty data
  // count as plain text, while control bytes such as 1, 2, 3 make it binary.
  const std::vector<Case> cases = {
      {"  <!DOCTYPE html><html>", "text/html; charset=utf-8"},
      {"<html>", "text/html; charset=utf-8"},
      {"<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"%PDF-1.7", "application/pdf"},
      {"GIF89a....", "image/gif"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"wOFF....", "font/woff"},
      {std::string("\0asm\1\0\0\0", 8), "application/wasm"},
      {"plain words\n", "text/plain; charset=utf-8"},
      {"", "text/plain; charset=utf-8"},
      {std::string("\x01\x02\x03", 3), "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(sniffContentType(c.data), c.type);
  }
}

TEST(CleanRequestPath, ResolvesElementsWithoutLeavingTheRoot) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A closing slash is kept, and a final ".." leaves one: "/a/b/.." is "/a/". Escapes are decoded
  // before the path is split, so %2F separates elements, and a malformed escape stays as text. The
  // query goes before ".." is resolved; the other way round, "/a?x=/../y#f" would end up as "/y"
  // instead of "/a".
  const Case cases[] = {
      {"", "/"},          {"/", "/"},         {"/a/b", "/a/b"},       {"/a/b/", "/a/b/"}, {"/a/./b", "/a/b"},
      {"/a/../b", "/b"},  {"/../../x", "/x"}, {"/a/..", "/"},         {"/a/b/..", "/a/"}, {"//a///b", "/a/b"},
      {"/a%2Fb", "/a/b"}, {"/%zz", "/%zz"},   {"/a?x=/../y#f", "/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(cleanRequestPath(c.in), c.out);
  }
}

}  // namespace
}  // namespace lumoset::shell
