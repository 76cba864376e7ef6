// The default browser where the default-applications files name none: the desktop database
// (mimeinfo.cache), then Debian's x-www-browser alternative; the order of the three sources,
// and the unchanged failures when all of them fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "browser/default_browser.h"
#include "platform/freedesktop/browser_lookup_xdg.h"
#include "service/failure.h"
#include "support/operations.h"
#include "workspaces/browser_choice.h"

namespace lumoset {
namespace {

using testsupport::Sandbox;
using testsupport::writeText;
namespace fs = std::filesystem;

// Builds desktop entries, MIME caches, default-applications files and x-www-browser links in a
// sandbox, then checks which program the default-browser lookup answers. Fallback's helpers write
// those files, find() runs the whole lookup over them and console() gives what that run logged.
// DesktopDatabase repeats this for a table of cache contents, with the alternative in place as the
// source that must not be reached. Alternative skips the lookup and calls the link follower
// directly on trees of its own. The sandbox points the XDG variables and PATH into its tree, so
// the tests depend on the files they write.
class Fallback : public ::testing::Test {
 protected:
  fs::path dataHomeApps() const { return sandbox_.root() / "data-home" / "applications"; }
  fs::path sharedApps() const { return sandbox_.root() / "share" / "applications"; }
  // The sandbox's PATH is its bin/ alone.
  fs::path alternative() const { return sandbox_.root() / "bin" / "x-www-browser"; }
  fs::path userDefaults() const { return sandbox_.root() / "config" / "mimeapps.list"; }

  // The extra text follows Exec within the same group, so "Hidden=true\n" becomes a key of the
  // entry itself.
  void entry(const fs::path& apps, const std::string& id, const std::string& exec, const std::string& extra = "") {
    writeText(apps / id, "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec + "\n" + extra);
  }
  // The group header is supplied here, so lines holds plain keys, or opens a further group of its
  // own. Calling it again for the same folder replaces the file.
  void cache(const fs::path& apps, const std::string& lines) {
    writeText(apps / "mimeinfo.cache", "[MIME Cache]\n" + lines);
  }
  // An executable program, and the alternative's two links to it as Debian makes them.
  fs::path program(const std::string& relative) {
    const fs::path path = sandbox_.root() / relative;
    writeText(path, "#!/bin/sh\n", fs::perms(0755));
    return path;
  }
  void alternativeTo(const fs::path& target) {
    // The chain is bin/x-www-browser, then alternatives/x-www-browser, then the target. Creating a
    // link that exists throws, so a test can call this once. The target should be absolute, as a
    // relative one would be read from the alternatives folder.
    const fs::path etc = sandbox_.root() / "alternatives" / "x-www-browser";
    fs::create_directories(etc.parent_path());
    fs::create_symlink(target, etc);
    fs::create_symlink(etc, alternative());
  }

  Dto find() {
    // Tests call find() several times, and console() must hold the last run alone.
    console_.str("");
    // A new lookup for each run, so nothing kept from an earlier one can answer after the files
    // have changed.
    auto lookup = platform::makeBrowserLookup();
    return answerOf(lookUpDefaultBrowser(*lookup, console_));
  }
  std::string console() const { return console_.str(); }

  Sandbox sandbox_;
  std::ostringstream console_;
};

// The path is pasted in without JSON escaping, so it must hold no quote or backslash.
std::string found(const std::string& path) { return R"({"code":200,"msg":"success","data":")" + path + "\"}"; }

// ---- the desktop database ----

TEST_F(Fallback, AssociatedIdsFollowTheFoldersAndEachListInOrder) {
  cache(dataHomeApps(), "text/html=mine.desktop;\nx-scheme-handler/http=mine.desktop;both.desktop;\n");
  // The second cache tries the parser: a comment, blanks around the separators, an empty item from
  // ";;", a longer type name with the same start, and the wanted key in a foreign group.
  cache(sharedApps(),
        "# comment\nx-scheme-handler/http = both.desktop ; shared.desktop;;\n"
        "x-scheme-handler/https=secure.desktop;\n[Other]\nx-scheme-handler/http=no.desktop;\n");
  // The middle folder doesn't exist and must be passed over without ending the search.
  const std::vector<std::string> dirs = {dataHomeApps().string(), (sandbox_.root() / "none").string(),
                                         sharedApps().string()};
  // The data home gives mine and both. The shared folder repeats both, which is kept once at its
  // first place, and adds shared. The ids secure.desktop, of another type, and no.desktop, of
  // another group, stay out.
  EXPECT_EQ(platform::xdg::associatedIds(dirs, "x-scheme-handler/http"),
            (std::vector<std::string>{"mine.desktop", "both.desktop", "shared.desktop"}));
  EXPECT_EQ(platform::xdg::associatedIds(dirs, "text/html"), std::vector<std::string>{"mine.desktop"});
  EXPECT_TRUE(platform::xdg::associatedIds(dirs, "image/png").empty());
}

struct DatabaseCase {
  // Also the suffix of the test's name, so it must be unique in its table and made of letters and
  // digits.
  const char* name;
  std::string userCache;    // mimeinfo.cache lines in the data home's applications/
  std::string sharedCache;  // and in the shared one
  std::string defaults;     // the user's mimeapps.list ("" for none)
  std::string expected;     // the program found, "" for the Read failure
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages in
// place of the struct's bytes.
void PrintTo(const DatabaseCase& c, std::ostream* os) { *os << c.name; }

// Fallback is already a Test, so the parameter comes from WithParamInterface. TestWithParam would
// bring in a second Test base.
class DesktopDatabase : public Fallback, public ::testing::WithParamInterface<DatabaseCase> {};

TEST_P(DesktopDatabase, GivesTheFirstInstalledAssociatedBrowser) {
  const DatabaseCase& c = GetParam();
  // Installed: a, b, html; hidden: hidden; gone.desktop is listed but installed nowhere.
  entry(sharedApps(), "a.desktop", "/opt/a %U");
  entry(dataHomeApps(), "b.desktop", "/opt/b");
  entry(sharedApps(), "html.desktop", "/opt/html %f");
  entry(sharedApps(), "hidden.desktop", "/opt/hidden", "Hidden=true\n");
  // An empty text leaves the file out altogether, which is not the same as writing an empty one.
  if (!c.userCache.empty()) cache(dataHomeApps(), c.userCache);
  if (!c.sharedCache.empty()) cache(sharedApps(), c.sharedCache);
  if (!c.defaults.empty()) writeText(userDefaults(), c.defaults);
  program("programs/firefox");
  alternativeTo(sandbox_.root() / "programs" / "firefox");  // never reached when one is found

  if (c.expected.empty()) {
    EXPECT_EQ(find().Msg, "无法获取注册表值: x-scheme-handler/http, text/html");
  } else {
    EXPECT_EQ(toJson(find()), found(c.expected));
  }
}

// The type is settled before the folder: with html.desktop for text/html in the data home and
// a.desktop for http in the shared folder, the answer is /opt/a. Within one type the data home
// comes first, which gives /opt/b in DataHomeFirst. A removal strikes out one id for one type:
// taking a.desktop from http leaves b.desktop, while taking it from text/html leaves it for http.
INSTANTIATE_TEST_SUITE_P(
    Caches, DesktopDatabase,
    ::testing::Values(DatabaseCase{"SharedOnly", "", "x-scheme-handler/http=a.desktop;\n", "", "/opt/a"},
                      DatabaseCase{"DataHomeFirst", "x-scheme-handler/http=b.desktop;\n",
                                   "x-scheme-handler/http=a.desktop;\n", "", "/opt/b"},
                      DatabaseCase{"SkipsWhatIsNotInstalledOrHidden",
                                   "x-scheme-handler/http=gone.desktop;hidden.desktop;\n",
                                   "x-scheme-handler/http=a.desktop;\n", "", "/opt/a"},
                      DatabaseCase{"HtmlWhenNoHttpHandler", "",
                                   "text/html=html.desktop;\nx-scheme-handler/https=a.desktop;\n", "", "/opt/html"},
                      DatabaseCase{"HttpBeforeHtmlWhateverTheFolder", "text/html=html.desktop;\n",
                                   "x-scheme-handler/http=a.desktop;\n", "", "/opt/a"},
                      DatabaseCase{"HtmlWhenNoHttpHandlerIsInstalled", "x-scheme-handler/http=gone.desktop;\n",
                                   "text/html=html.desktop;\n", "", "/opt/html"},
                      DatabaseCase{"RemovedAssociationsAreSkipped", "", "x-scheme-handler/http=a.desktop;b.desktop;\n",
                                   "[Removed Associations]\nx-scheme-handler/http=a.desktop;\n", "/opt/b"},
                      DatabaseCase{"ARemovalCountsForItsTypeOnly", "",
                                   "x-scheme-handler/http=a.desktop;\ntext/html=html.desktop;\n",
                                   "[Removed Associations]\ntext/html=a.desktop;\n", "/opt/a"},
                      DatabaseCase{"DefaultsFilesComeFirst", "", "x-scheme-handler/http=a.desktop;\n",
                                   "[Default Applications]\nx-scheme-handler/http=b.desktop\n", "/opt/b"},
                      // A default that is installed nowhere gives way to the database.
                      DatabaseCase{"ADefaultNotInstalledGivesWay", "", "x-scheme-handler/http=a.desktop;\n",
                                   "[Default Applications]\nx-scheme-handler/http=gone.desktop\n", "/opt/a"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the x-www-browser alternative ----

TEST_F(Fallback, TheAlternativeComesLastAndAnswersItsProgram) {
  // The blank in the folder name shows that the path is kept whole and not split into a program
  // and an argument.
  const fs::path firefox = program("My Browsers/firefox-esr");
  alternativeTo(firefox);
  EXPECT_EQ(toJson(find()), found(firefox.string()));
  // The braces are printed as they stand, with the value after them. The alternative has no
  // desktop id, so its path stands in the Progid line, and the command line shows it in quotes,
  // which keep the blank from splitting it.
  EXPECT_EQ(console(), "获取注册表值成功, Progid -> {} " + firefox.string() +
                           "\n"
                           "读取注册表成功: 默认浏览器命令: \"" +
                           firefox.string() +
                           "\"\n"
                           "命令解析结果: {} [" +
                           firefox.string() + "]\n");

  // Defaults that name nothing installed, and a database without a browser, come first.
  writeText(userDefaults(), "[Default Applications]\nx-scheme-handler/http=gone.desktop\n");
  cache(sharedApps(), "x-scheme-handler/http=gone.desktop;\nimage/png=a.desktop;\n");
  // The entry is installed, but the cache ties it to image/png alone, so it doesn't count as a
  // browser yet.
  entry(sharedApps(), "a.desktop", "/opt/a");
  EXPECT_EQ(toJson(find()), found(firefox.string()));

  // Only the type changes from the step before, and that is enough for the database to win over
  // the alternative.
  cache(sharedApps(), "text/html=a.desktop;\n");
  EXPECT_EQ(toJson(find()), found("/opt/a"));
}

struct AlternativeCase {
  const char* name;
  // Links to make: (link, target) in order, relative to the sandbox root unless the target
  // starts with '/'; files to make: (path, mode).
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<std::pair<std::string, int>> files;
  std::string expected;  // relative to the root; "" when there is none
};

void PrintTo(const AlternativeCase& c, std::ostream* os) { *os << c.name; }

class Alternative : public ::testing::TestWithParam<AlternativeCase> {};

TEST_P(Alternative, FollowsTheLinksOfItsNameToTheProgram) {
  const AlternativeCase& c = GetParam();
  Sandbox sandbox;
  const fs::path root = sandbox.root();
  for (const auto& [path, mode] : c.files) {
    // A negative mode asks for a directory in place of a file, as the ADirectory case does with
    // -1.
    if (mode < 0)
      fs::create_directories(root / path);
    else
      writeText(root / path, "#!/bin/sh\n", fs::perms(mode));
  }
  for (const auto& [link, target] : c.links) {
    fs::create_directories((root / link).parent_path());
    // The target is stored as written and read from the link's own folder:
    // "../../etc/alternatives/x-www-browser" in usr/bin leads to etc/alternatives/x-www-browser
    // under the root.
    fs::create_symlink(target, root / link);
  }
  const std::optional<std::string> program =
      platform::xdg::alternativeBrowser((root / "usr/bin/x-www-browser").string());
  if (c.expected.empty()) {
    // The message is built only when the check fails, and then program holds a value. On a pass it
    // is empty and is not dereferenced.
    EXPECT_EQ(program, std::nullopt) << *program;
  } else {
    ASSERT_TRUE(program.has_value());
    // Relative links can leave ".." in the answer, so both sides are normalized as text. Resolving
    // them on disk would follow snap/bin/chromium on to usr/bin/snap and hide where the search
    // stopped.
    EXPECT_EQ(fs::path(*program).lexically_normal(), (root / c.expected).lexically_normal());
  }
}

// The search follows links while they are named x-www-browser and answers the first path with
// another name. In ALoop both links have that name and lead to each other, so the name never ends
// the search and it must still finish, with nothing. AQuoteInThePath gives nothing although its
// program is there and executable.
INSTANTIATE_TEST_SUITE_P(
    Links, Alternative,
    ::testing::Values(
        AlternativeCase{"DebianChain",
                        {{"usr/bin/x-www-browser", "../../etc/alternatives/x-www-browser"},
                         {"etc/alternatives/x-www-browser", "../../usr/bin/chromium"}},
                        {{"usr/bin/chromium", 0755}},
                        "usr/bin/chromium"},
        // The program keeps the name it is known by, even when it is a link itself.
        AlternativeCase{"StopsAtTheFirstOtherName",
                        {{"usr/bin/x-www-browser", "../../etc/alternatives/x-www-browser"},
                         {"etc/alternatives/x-www-browser", "../../snap/bin/chromium"},
                         {"snap/bin/chromium", "../../usr/bin/snap"}},
                        {{"usr/bin/snap", 0755}},
                        "snap/bin/chromium"},
        AlternativeCase{"AProgramOfThatName", {}, {{"usr/bin/x-www-browser", 0755}}, "usr/bin/x-www-browser"},
        AlternativeCase{"Missing", {}, {}, ""},
        AlternativeCase{"Dangling",
                        {{"usr/bin/x-www-browser", "../../etc/alternatives/x-www-browser"},
                         {"etc/alternatives/x-www-browser", "../../usr/bin/removed"}},
                        {},
                        ""},
        AlternativeCase{"NotExecutable", {{"usr/bin/x-www-browser", "firefox"}}, {{"usr/bin/firefox", 0644}}, ""},
        AlternativeCase{"ADirectory", {{"usr/bin/x-www-browser", "firefox"}}, {{"usr/bin/firefox", -1}}, ""},
        AlternativeCase{
            "ALoop",
            {{"usr/bin/x-www-browser", "../../etc/x-www-browser"}, {"etc/x-www-browser", "../usr/bin/x-www-browser"}},
            {},
            ""},
        AlternativeCase{
            "AQuoteInThePath", {{"usr/bin/x-www-browser", "my\"browser"}}, {{"usr/bin/my\"browser", 0755}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fallback, TheAlternativeIsFoundThroughPathAsTheShellWould) {
  const fs::path root = sandbox_.root();
  const fs::path chromium = program("programs/chromium");
  const fs::path vivaldi = program("programs/vivaldi");
  // Skipped: a relative folder, a folder without it, one whose x-www-browser is not
  // executable, one whose x-www-browser is a link to nothing.
  writeText(root / "plain" / "x-www-browser", "#!/bin/sh\n", fs::perms(0644));
  fs::create_directories(root / "dangling");
  fs::create_symlink(root / "removed", root / "dangling" / "x-www-browser");
  fs::create_directories(root / "first");
  fs::create_symlink(chromium, root / "first" / "x-www-browser");
  fs::create_directories(root / "second");
  fs::create_symlink(vivaldi, root / "second" / "x-www-browser");
  // The folder named empty is not created, and the closing "::" adds PATH items of zero length.
  // None of these may end the search or give an answer, as the usable folders are added after
  // them.
  const std::string listed = "first:" + (root / "empty").string() + ":" + (root / "plain").string() + ":" +
                             (root / "dangling").string() + "::";
  sandbox_.setText("PATH", listed + (root / "first").string() + ":" + (root / "second").string());
  // Both of the last folders hold a working link, and the earlier one wins. The answer is the
  // program it leads to, not the link.
  EXPECT_EQ(platform::xdg::alternativeBrowserOnPath(), chromium.string());
  sandbox_.setText("PATH", listed + (root / "second").string());
  EXPECT_EQ(platform::xdg::alternativeBrowserOnPath(), vivaldi.string());
  sandbox_.setText("PATH", listed);
  EXPECT_EQ(platform::xdg::alternativeBrowserOnPath(), std::nullopt);
  ::unsetenv("PATH");
  // An unset PATH is taken as no folders. The sandbox saved the variable's old value when it first
  // set it, so it is still restored at the end.
  EXPECT_EQ(platform::xdg::alternativeBrowserOnPath(), std::nullopt);
}

// ---- all three fail: the failures are those of the default-applications files ----

TEST_F(Fallback, WhenEverySourceFailsTheFailureIsUnchanged) {
  // No files at all, a database without browsers, an alternative that leads nowhere.
  cache(sharedApps(), "image/png=viewer.desktop;\nx-scheme-handler/http=gone.desktop;\n");
  // The link itself exists but its target doesn't, so the last source is tried and yields nothing.
  fs::create_symlink(sandbox_.root() / "nowhere", alternative());
  // The failure names the user's mimeapps.list, the first source, although the database and the
  // alternative failed after it. Only the start is compared, which leaves the text after the colon
  // free.
  EXPECT_TRUE(find().Msg.starts_with("无法打开注册表项: " + userDefaults().string() + ":")) << find().Msg;
  // The fallbacks that failed must leave no trace in the console either.
  EXPECT_EQ(console(), "");

  // The file can now be opened but names no browser, so the failure changes from one of opening to
  // one of a missing value.
  writeText(userDefaults(), "[Default Applications]\nimage/png=viewer.desktop\n");
  EXPECT_EQ(toJson(find()), R"({"code":1,"msg":"无法获取注册表值: x-scheme-handler/http, text/html","data":2})");

  // A default installed nowhere is named, as before.
  writeText(userDefaults(), "[Default Applications]\nx-scheme-handler/http=gone.desktop\n");
  EXPECT_EQ(toJson(find()), R"({"code":1,"msg":"无法打开注册表项: gone.desktop","data":2})");
  // The default's id was found and logged before its entry turned out to be missing. The two later
  // sources add no line of their own.
  EXPECT_EQ(console(), "获取注册表值成功, Progid -> {} gone.desktop\n");
}

}  // namespace
}  // namespace lumoset
