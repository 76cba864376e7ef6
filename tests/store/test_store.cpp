// conf.json, the data directory and its machine id, listings and workspace.json, each test in a
// fresh working directory.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "store/conf.h"
#include "store/data_dir.h"
#include "store/machine_id.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
#ifndef _WIN32
using testsupport::modeOf;
#endif
using testsupport::readText;
using testsupport::writeText;

const std::string kFffd = "\xEF\xBF\xBD";

std::set<std::string> entriesOf(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(testsupport::u8string(entry.path().filename()));
  return names;
}

class Store : public testsupport::SandboxTest {
 protected:
  // Runs readConfig and answers what it printed.
  std::string load(bool expectOk = true) {
    testing::internal::CaptureStdout();
    const Result<void> loaded = readConfig();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(loaded.ok(), expectOk) << (loaded ? "" : loaded.error().text);
    if (!loaded) {
      EXPECT_FALSE(loaded.error().text.empty());
    }
    return printed;
  }

  // Runs f with the standard output captured and answers what it printed.
  template <typename F>
  std::string printedBy(F&& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }

  void makeWorkspace(const std::string& name, const std::string& content) {
    fs::create_directories(data() / name);
    writeText(data() / name / "workspace.json", content);
  }

  void setCurrent(const std::string& name) {
    load();
    ASSERT_TRUE(SetWorkSpace(name).ok());
  }

  std::string workspaceFile(const std::string& name) const { return (data() / name / "workspace.json").string(); }
};

// ---- conf.json ----

TEST_F(Store, FirstStartCreatesAnEmptyConfAndTheFirstChangeGivesItContent) {
#ifndef _WIN32
  testsupport::UmaskGuard mask(0);
#endif
  EXPECT_EQ(load(), "创建conf.json\n读取配置文件成功\n&{ }\n");
  ASSERT_TRUE(fs::is_regular_file("conf.json"));
  EXPECT_EQ(fs::file_size("conf.json"), 0u);
#ifndef _WIN32
  EXPECT_EQ(modeOf("conf.json"), 0666u);
#endif
  EXPECT_EQ(appConfCopy().Path, "");
  EXPECT_EQ(appConfCopy().LastWorkspace, "");

  EXPECT_TRUE(SetWorkSpace("team").ok());
  EXPECT_EQ(readText("conf.json"), R"({"Path":"","lastWorkspace":"team"})");
  EXPECT_TRUE(SetPath("C:\\Apps\\chrome.exe").ok());
  EXPECT_EQ(readText("conf.json"), R"({"Path":"C:\\Apps\\chrome.exe","lastWorkspace":"team"})");
  EXPECT_TRUE(SetWorkSpace("a&b").ok());
  EXPECT_EQ(readText("conf.json"), R"({"Path":"C:\\Apps\\chrome.exe","lastWorkspace":"a\u0026b"})");

  // The next start reads it back and creates nothing.
  EXPECT_EQ(load(), "读取配置文件成功\n&{C:\\Apps\\chrome.exe a&b}\n");
  EXPECT_EQ(appConfCopy().LastWorkspace, "a&b");
}

TEST_F(Store, BothFieldsEmptyIsThe30ByteRecord) {
  writeText("conf.json", R"({"Path":"x"})");
  load();
  ASSERT_TRUE(SetPath("").ok());
  EXPECT_EQ(readText("conf.json"), R"({"Path":"","lastWorkspace":""})");
  EXPECT_EQ(readText("conf.json").size(), 30u);
}

TEST_F(Store, LoadNeverWritesAndTheNextChangeWritesOnlyTheTwoMembers) {
  const std::string stored = R"({"x":[1,2],"path":"p","LASTWORKSPACE":"w","y":{}})";
  writeText("conf.json", stored);
  EXPECT_EQ(load(), "读取配置文件成功\n&{p w}\n");
  EXPECT_EQ(readText("conf.json"), stored);
  ASSERT_TRUE(SetWorkSpace("w2").ok());
  EXPECT_EQ(readText("conf.json"), R"({"Path":"p","lastWorkspace":"w2"})");
}

#ifdef _WIN32
TEST_F(Store, ARewriteKeepsTheAttributesOfTheFile) {
  writeText("conf.json", "{}");
  ASSERT_TRUE(::SetFileAttributesW(L"conf.json", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  load();
  ASSERT_TRUE(SetWorkSpace("w").ok());
  EXPECT_EQ(::GetFileAttributesW(L"conf.json") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(readText("conf.json"), R"({"Path":"","lastWorkspace":"w"})");
}
#else
TEST_F(Store, ARewriteKeepsThePermissionBitsOfTheFile) {
  writeText("conf.json", "{}");
  fs::permissions("conf.json", fs::perms(0600));
  load();
  ASSERT_TRUE(SetWorkSpace("w").ok());
  EXPECT_EQ(modeOf("conf.json"), 0600u);
  EXPECT_EQ(readText("conf.json"), R"({"Path":"","lastWorkspace":"w"})");
}
#endif

TEST_F(Store, AReadOnlyConfKeepsChangesInMemoryOnlyAndSaysSo) {
  const std::string stored = R"({"Path":"p","lastWorkspace":"old"})";
  writeText("conf.json", stored);
  fs::permissions("conf.json", fs::perms(0444));
  load();

  const Result<void> written = SetWorkSpace("new");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().err, EACCES);
  EXPECT_FALSE(written.error().text.empty());
  EXPECT_EQ(appConfCopy().LastWorkspace, "new");
  EXPECT_EQ(appConfCopy().Path, "p");
  EXPECT_FALSE(SetPath("q").ok());
  EXPECT_EQ(appConfCopy().Path, "q");

  EXPECT_EQ(readText("conf.json"), stored);
#ifdef _WIN32
  EXPECT_NE(::GetFileAttributesW(L"conf.json") & FILE_ATTRIBUTE_READONLY, 0u);
#else
  EXPECT_EQ(modeOf("conf.json"), 0444u);
#endif
  EXPECT_EQ(entriesOf(work()), std::set<std::string>{"conf.json"});  // no temporary left
}

TEST_F(Store, AConfThatCannotBeReadStopsTheLoad) {
  fs::create_directory("conf.json");
  const std::string printed = load(false);
  EXPECT_EQ(printed.find("读取配置文件成功"), std::string::npos);
}

TEST_F(Store, ALoadStartsFromAnEmptyRecord) {
  writeText("conf.json", R"({"Path":"p","lastWorkspace":"w"})");
  load();
  writeText("conf.json", R"({"lastWorkspace":"only"})");
  EXPECT_EQ(load(), "读取配置文件成功\n&{ only}\n");
  EXPECT_EQ(appConfCopy().Path, "");
}

// ---- the same stored texts as conf.json and as workspace.json ----

struct StoredCase {
  std::string name;
  std::string text;
  std::string confPath, confLast;  // conf.json: decoding failures are ignored member by member
  bool workspaceReadable;          // workspace.json: any decoding failure fails the read
  WorkspaceConf workspace;
};

std::vector<StoredCase> storedCases() {
  const std::string all = R"("Path":"p","lastWorkspace":"l","browserPath":"bp","browserType":"bt","workspace":"w")";
  const std::string tenMegabytes(10u << 20, 'x');
  return {
      {"empty", "", "", "", false, {}},
      {"blank", " \n", "", "", false, {}},
      {"truncated", "{" + all.substr(0, 40), "", "", false, {}},
      {"unterminated string", R"({"Path":"p)", "", "", false, {}},
      {"array", "[{" + all + "}]", "", "", false, {}},
      {"string", R"("p")", "", "", false, {}},
      {"number", "42", "", "", false, {}},
      {"null", "null", "", "", true, {}},
      {"empty object", "{}", "", "", true, {}},
      {"all members", "{" + all + "}", "p", "l", true, {"bp", "bt", "w"}},
      {"null members",
       R"({"Path":null,"lastWorkspace":"l","browserPath":null,"workspace":"w"})",
       "",
       "l",
       true,
       {"", "", "w"}},
      {"extra members", R"({"x":{"Path":"no"},"Path":"p","z":[1],"browserType":"bt"})", "p", "", true, {"", "bt", ""}},
      {"wrong member types",
       R"({"Path":5,"lastWorkspace":"l","browserPath":1,"browserType":"bt","workspace":"w"})",
       "",
       "l",
       false,
       {}},
      {"wrong type after the good ones",
       R"({"lastWorkspace":"l","workspace":"w","Path":{},"browserType":[]})",
       "",
       "l",
       false,
       {}},
      {"invalid UTF-8",
       "{\"Path\":\"p\xFF\",\"lastWorkspace\":\"\xED\xA0\x80\",\"browserPath\":\"\xFF\","
       "\"browserType\":\"bt\",\"workspace\":\"w\xC3\"}",
       "p" + kFffd,
       kFffd + kFffd + kFffd,
       true,
       {kFffd, "bt", "w" + kFffd}},
      {"invalid UTF-8 outside strings", "{" + all + "}\xFF", "", "", false, {}},
      {"repeated keys in any case",
       R"({"path":"a","PATH":"b","LastWorkspace":"x","lastWORKSPACE":"y","BROWSERPATH":"c",)"
       R"("browserpath":"d","WorkSpace":"e","workspace":"f"})",
       "b",
       "y",
       true,
       {"d", "", "f"}},
      {"object followed by more text", "{" + all + "} {}", "", "", false, {}},
      {"object followed by a letter", "{" + all + "}x", "", "", false, {}},
      {"byte-order mark", "\xEF\xBB\xBF{" + all + "}", "", "", false, {}},
      {"escaped ampersand and backslashes",
       R"({"lastWorkspace":"a\u0026b","browserPath":"C:\\Apps\\msedge.exe"})",
       "",
       "a&b",
       true,
       {"C:\\Apps\\msedge.exe", "", ""}},
      {"huge number", R"({"Path":"p","x":1e99999,"browserPath":"bp"})", "p", "", true, {"bp", "", ""}},
      {"10 MB member",
       R"({"Path":")" + tenMegabytes + R"(","browserPath":")" + tenMegabytes + R"("})",
       tenMegabytes,
       "",
       true,
       {tenMegabytes, "", ""}},
  };
}

TEST_F(Store, StoredTextsGiveExactlyWhatTheReadingRulesGive) {
  fs::create_directories(data() / "w");
  for (const StoredCase& c : storedCases()) {
    SCOPED_TRACE(c.name);
    writeText("conf.json", c.text);
    const std::string printed = load();
    EXPECT_EQ(printed, "读取配置文件成功\n&{" + c.confPath + " " + c.confLast + "}\n");
    EXPECT_EQ(appConfCopy().Path, c.confPath);
    EXPECT_EQ(appConfCopy().LastWorkspace, c.confLast);
    EXPECT_EQ(readText("conf.json"), c.text);

    writeText(data() / "w" / "workspace.json", c.text);
    const Result<WorkspaceConf> read = readWorkspaceConf("w");
    EXPECT_EQ(read.ok(), c.workspaceReadable) << (read ? "" : read.error().text);
    if (read) {
      EXPECT_EQ(read->BrowserPath, c.workspace.BrowserPath);
      EXPECT_EQ(read->BrowserType, c.workspace.BrowserType);
      EXPECT_EQ(read->Workspace, c.workspace.Workspace);
    } else {
      EXPECT_FALSE(read.error().text.empty());
      EXPECT_EQ(read.error().err, 0);  // a decoding failure, not a file one
    }
  }
}

// ---- the data directory ----

TEST_F(Store, TheDataDirectoryIsCreatedWhenMissingAndAnsweredAbsolute) {
#ifndef _WIN32
  testsupport::UmaskGuard mask(0);
#endif
  const Result<std::string> first = GetDataDir();
  ASSERT_TRUE(first.ok()) << first.error().text;
  EXPECT_EQ(*first, (fs::current_path() / "data").string());
  EXPECT_TRUE(fs::is_directory(data()));
#ifndef _WIN32
  EXPECT_EQ(modeOf(data()), 0777u);
#endif
  const Result<std::string> again = GetDataDir();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *first);
}

TEST_F(Store, AFileNamedDataMakesEveryStepThatNeedsTheDirectoryFail) {
  writeText("data", "not a directory");
  const Result<std::string> dataDir = GetDataDir();
  ASSERT_FALSE(dataDir.ok());
  EXPECT_EQ(dataDir.error().err, EEXIST);
  EXPECT_EQ(dataDir.error().op, "mkdir");
  EXPECT_EQ(dataDir.error().path, data().string());

  const Listing workspaces = GetWorkspaceDirs();
  ASSERT_FALSE(workspaces.ok());
  EXPECT_EQ(workspaces.error().kind, ListingFailure::DataDirUnusable);
  EXPECT_EQ(workspaces.error().error.err, EEXIST);
  const Listing instances = GetInstanceDirs("");
  ASSERT_FALSE(instances.ok());
  EXPECT_EQ(instances.error().kind, ListingFailure::DataDirUnusable);

  EXPECT_FALSE(readWorkspaceConf("w").ok());
  Result<void> written;
  printedBy([&] { written = WriteToFile({"", "", "w"}); });
  EXPECT_FALSE(written.ok());
  setCurrent("w");
  const auto changed = SetBrowserPath("/x");
  ASSERT_FALSE(changed.ok());
  EXPECT_EQ(changed.error().kind, ChangeFailure::ReadFailed);

  EXPECT_EQ(readText("data"), "not a directory");
}

// Windows keeps a process's working directory from being removed.
#ifndef _WIN32
TEST(StoreDeathTest, AnUnreadableWorkingDirectoryEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const fs::path gone = fs::temp_directory_path() / ("lumoset-gone-" + std::to_string(::getpid()));
        fs::create_directory(gone);
        fs::current_path(gone);
        fs::remove(gone);
        std::fflush(stdout);
        ::dup2(2, 1);  // what it prints on standard output becomes visible here
        static_cast<void>(GetDataDir());
      },
      testing::ExitedWithCode(1), "^getwd: ");
}
#endif

// ---- listings ----

// The id that names a data directory as a lease's holder: new ids differ, the first one kept
// stays the data directory's for every later keeper and reader, another data directory keeps
// its own; looking creates nothing, and a file that holds no id is refused and left as it is
// (never replaced by a new id, which would disown the leases held under the old one).
TEST_F(Store, TheMachineIdIsKeptOnceAndDiffersBetweenDataDirectories) {
  const fs::path first = root() / "first";
  const fs::path second = root() / "second";
  fs::create_directories(first);
  fs::create_directories(second);

  const auto none = readMachineId(first.string());
  ASSERT_TRUE(none) << none.error().text;
  EXPECT_FALSE(*none);
  EXPECT_TRUE(entriesOf(first).empty());

  const std::string candidate = newMachineId();
  EXPECT_EQ(candidate.size(), 32u);
  EXPECT_EQ(candidate.find_first_not_of("0123456789abcdef"), std::string::npos) << candidate;
  const std::string later = newMachineId();
  EXPECT_NE(later, candidate);

  const Result<std::string> kept = keepMachineId(first.string(), candidate);
  ASSERT_TRUE(kept) << kept.error().text;
  EXPECT_EQ(*kept, candidate);
  EXPECT_EQ(readText(first / kMachineIdFile), candidate + "\n");
  EXPECT_EQ(entriesOf(first), std::set<std::string>{kMachineIdFile});
  const Result<std::string> again = keepMachineId(first.string(), later);
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_EQ(*again, candidate);
  const auto read = readMachineId(first.string());
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, candidate);

  const Result<std::string> other = keepMachineId(second.string(), later);
  ASSERT_TRUE(other) << other.error().text;
  EXPECT_EQ(*other, later);
  EXPECT_FALSE(keepMachineId(root().string(), "machine-a"));
  EXPECT_FALSE(fs::exists(root() / kMachineIdFile));

  for (const char* damaged : {"", "\n", "0f1e2d3c4b5a69788796a5b4c3d2e1f\n", "0F1E2D3C4B5A69788796A5B4C3D2E1F0\n",
                              "0f1e2d3c4b5a69788796a5b4c3d2e1f0\n\n", "machine-a\n"}) {
    SCOPED_TRACE(damaged);
    writeText(second / kMachineIdFile, damaged);
    EXPECT_FALSE(readMachineId(second.string()));
    EXPECT_FALSE(keepMachineId(second.string(), candidate));
    EXPECT_EQ(readText(second / kMachineIdFile), damaged);
  }
}

TEST_F(Store, ListingsAreDirectoriesOnlySortedByTheirBytes) {
  for (const char* name : {"team", "Alpha", "工作", ".hidden"})
    fs::create_directories(data() / testsupport::u8path(name));
  writeText(data() / "aaa-file", "x");
#ifdef _WIN32
  // A directory link where the system lets us make one; a junction's or a link's target is
  // never listed either way.
  std::error_code linkError;
  fs::create_directory_symlink(data() / "team", data() / "Link", linkError);
#else
  fs::create_directory_symlink(data() / "team", data() / "Link");
#endif
  const Listing listing = GetWorkspaceDirs();
  ASSERT_TRUE(listing.ok()) << listing.error().error.text;
  EXPECT_EQ(*listing, (std::vector<std::string>{".hidden", "Alpha", "team", "工作"}));
}

TEST_F(Store, AnEmptyDataDirectoryListsNothingAndIsCreatedByTheListing) {
  const Listing listing = GetWorkspaceDirs();
  ASSERT_TRUE(listing.ok());
  EXPECT_TRUE(listing->empty());
  EXPECT_TRUE(fs::is_directory(data()));
  std::string out;
  json::appendStringList(out, *listing);
  EXPECT_EQ(out, "null");
}

#ifdef _WIN32
TEST_F(Store, NamesThatAreNoValidUtf16AreListedWithReplacementCharacters) {
  fs::create_directories(data());
  // A lone surrogate: a name the system takes that no UTF-8 text can name.
  const std::wstring lone = data().wstring() + L"\\a\xD800";
  if (!::CreateDirectoryW(lone.c_str(), nullptr) && testsupport::underWine()) {
    GTEST_SKIP() << "Wine keeps names as UTF-8 and makes none with a lone surrogate";
  }
  ASSERT_TRUE(fs::is_directory(lone));
  fs::create_directories(data() / "b");
  const Listing listing = GetWorkspaceDirs();
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(*listing, (std::vector<std::string>{"a" + kFffd, "b"}));
}
#else
TEST_F(Store, NamesThatAreNotUtf8AreListedAsTheyAre) {
  for (const char* name : {"\xFF", "a\xC3", "b"}) fs::create_directories(data() / name);
  const Listing listing = GetWorkspaceDirs();
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(*listing, (std::vector<std::string>{"a\xC3", "b", "\xFF"}));
  std::string out;
  json::appendStringList(out, *listing);
  EXPECT_EQ(out, R"(["a\ufffd","b","\ufffd"])");
}
#endif

TEST_F(Store, InstancesAreTheDirectoriesOfTheNamedWorkspace) {
  makeWorkspace("team", "{}");
  // An import under way is unpacked beside the instances and is none of them yet.
  for (const char* name : {"b", "a", "c.partial-4021-1"}) fs::create_directories(data() / "team" / name);
  fs::create_directories(data() / "other");

  const Listing team = GetInstanceDirs("team");
  ASSERT_TRUE(team.ok());
  EXPECT_EQ(*team, (std::vector<std::string>{"a", "b"}));

  const Listing none = GetInstanceDirs("");  // the data directory itself
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, (std::vector<std::string>{"other", "team"}));
}

TEST_F(Store, AnInstanceListingOfAMissingOrRefusedWorkspaceFails) {
  fs::create_directories(data());
  fs::create_directories("x/inside");
  writeText(data() / "file", "x");
  struct Case {
    std::string workspace;
    int err;
  };
  const Case cases[] = {{"missing", ENOENT}, {"file", ENOTDIR}, {"../x", EINVAL}, {"..", EINVAL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.workspace);
    const Listing listing = GetInstanceDirs(c.workspace);
    ASSERT_FALSE(listing.ok());
    EXPECT_EQ(listing.error().kind, ListingFailure::Unreadable);
    EXPECT_EQ(listing.error().error.err, c.err);
  }
  EXPECT_FALSE(fs::exists(data() / "missing"));
}

// ---- workspace.json ----

TEST_F(Store, AWorkspaceRecordIsReadFromItsOwnDirectory) {
  makeWorkspace("team", R"({"browserPath":"/usr/bin/chromium","browserType":"chrome","workspace":"team"})");
  const Result<WorkspaceConf> read = readWorkspaceConf("team");
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_EQ(read->BrowserPath, "/usr/bin/chromium");
  EXPECT_EQ(read->BrowserType, "chrome");
  EXPECT_EQ(read->Workspace, "team");
}

TEST_F(Store, AWorkspaceRecordThatCannotBeReachedFailsWithTheFileError) {
  fs::create_directories(data() / "nofile");
  writeText(data() / "plain", "x");
  fs::create_directories(data() / "dirfile" / "workspace.json");
  writeText("workspace.json", "{}");  // what ".." would reach
  struct Case {
    std::string name;
    int err;
    std::string op;
  };
  const Case cases[] = {
      {"missing", ENOENT, "stat"}, {"nofile", ENOENT, "open"},
#ifdef _WIN32
      {"plain", ENOENT, "open"},  // Windows reports a file on the way as a missing path
#else
      {"plain", ENOTDIR, "open"},
#endif
      {"dirfile", EISDIR, "read"}, {"..", EINVAL, ""},         {"a/b", EINVAL, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<WorkspaceConf> read = readWorkspaceConf(c.name);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().err, c.err);
    EXPECT_EQ(read.error().op, c.op);
    EXPECT_FALSE(read.error().text.empty());
  }
}

TEST_F(Store, WriteToFilePrintsItsLineThenReplacesTheFile) {
#ifndef _WIN32
  testsupport::UmaskGuard mask(0);
#endif
  fs::create_directories(data() / "t");
  std::string path = (fs::current_path() / "data" / "t" / "workspace.json").string();
  Result<void> written;
  const std::string printed = printedBy([&] { written = WriteToFile({"", "", "t"}); });
  EXPECT_TRUE(written.ok()) << written.error().text;
  EXPECT_EQ(printed, "写出配置文件: " + path +
                         " -> [123 34 98 114 111 119 115 101 114 80 97 116 104 34 58 34 34 44 34 98 114 "
                         "111 119 115 101 114 84 121 112 101 34 58 34 34 44 34 119 111 114 107 115 112 97 "
                         "99 101 34 58 34 116 34 125]\n");
  EXPECT_EQ(readText(path), R"({"browserPath":"","browserType":"","workspace":"t"})");
#ifndef _WIN32
  EXPECT_EQ(modeOf(path), 0666u);
#endif

  printedBy([&] { written = WriteToFile({"C:\\b<1>.exe", "chrome", "t"}); });
  EXPECT_TRUE(written.ok());
  EXPECT_EQ(readText(path), R"({"browserPath":"C:\\b\u003c1\u003e.exe","browserType":"chrome","workspace":"t"})");
  EXPECT_EQ(entriesOf(data() / "t"), std::set<std::string>{"workspace.json"});
}

TEST_F(Store, WriteToFileWithAnEmptyWorkspaceWritesIntoTheDataDirectory) {
  Result<void> written;
  printedBy([&] { written = WriteToFile({"p", "", ""}); });
  EXPECT_TRUE(written.ok());
  EXPECT_EQ(readText(data() / "workspace.json"), R"({"browserPath":"p","browserType":"","workspace":""})");
}

TEST_F(Store, WriteToFileIntoAMissingDirectoryPrintsTheErrorAndTellsTheCaller) {
  fs::create_directories(data());
  Result<void> written;
  const std::string printed = printedBy([&] { written = WriteToFile({"", "", "nope"}); });
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().err, ENOENT);
  const std::string line = "写出配置文件: " + workspaceFile("nope") + " -> [123 ";
  EXPECT_EQ(printed.rfind(line, 0), 0u) << printed;
  EXPECT_NE(printed.find("]\n" + written.error().text + "\n"), std::string::npos) << printed;
  EXPECT_FALSE(fs::exists(data() / "nope"));
}

TEST_F(Store, WriteToFileRefusesANameThatIsNotOneElement) {
  fs::create_directories(data());
  fs::create_directories("x");
  for (const std::string name : {"../x", "..", "a/b", "/abs"}) {
    SCOPED_TRACE(name);
    Result<void> written;
    printedBy([&] { written = WriteToFile({"", "", name}); });
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().err, EINVAL);
  }
  EXPECT_FALSE(fs::exists("x/workspace.json"));
  EXPECT_FALSE(fs::exists("workspace.json"));
  EXPECT_TRUE(fs::is_empty(data()));
}

TEST_F(Store, AReadOnlyWorkspaceFileIsNotReplaced) {
  makeWorkspace("t", "{}");
  fs::permissions(data() / "t" / "workspace.json", fs::perms(0444));
  Result<void> written;
  printedBy([&] { written = WriteToFile({"p", "", "t"}); });
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().err, EACCES);
  EXPECT_EQ(readText(data() / "t" / "workspace.json"), "{}");
  EXPECT_EQ(entriesOf(data() / "t"), std::set<std::string>{"workspace.json"});
}

TEST_F(Store, PathsLongerThanTheOldWindowsLimitWork) {
  // More than 260 characters in all (Windows' MAX_PATH): directories, the record, the
  // listing and the change lock.
  const std::string workspace(200, 'w'), instance(100, 'i');
  const Result<std::string> dataDir = GetDataDir();
  ASSERT_TRUE(dataDir.ok());
  ASSERT_TRUE(platform::makeDirectory(platform::joinPath({*dataDir, workspace})).ok());
  ASSERT_TRUE(platform::makeDirectory(platform::joinPath({*dataDir, workspace, instance})).ok());
  ASSERT_GT(platform::joinPath({*dataDir, workspace, instance}).size(), 260u);
  Result<void> written;
  printedBy([&] { written = WriteToFile({"p", "chrome", workspace}); });
  ASSERT_TRUE(written.ok()) << written.error().text;
  const Result<WorkspaceConf> read = readWorkspaceConf(workspace);
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_EQ(read->BrowserPath, "p");
  const Listing listing = GetInstanceDirs(workspace);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(*listing, std::vector<std::string>{instance});
}

// ---- changing the current workspace's record ----

TEST_F(Store, BrowserPathAndTypeChangeOneFieldOfTheCurrentRecord) {
  makeWorkspace("team", R"({"browserPath":"/old","browserType":"chrome","workspace":"team","x":1})");
  setCurrent("team");
  Result<void, ErrorOf<ChangeFailure>> changed;
  const std::string printed = printedBy([&] { changed = SetBrowserPath("/usr/bin/firefox"); });
  EXPECT_TRUE(changed.ok()) << changed.error().error.text;
  EXPECT_EQ(printed.rfind("写出配置文件: " + workspaceFile("team") + " -> [123 34 98 ", 0), 0u);
  EXPECT_EQ(readText(workspaceFile("team")),
            R"({"browserPath":"/usr/bin/firefox","browserType":"chrome","workspace":"team"})");

  printedBy([&] { changed = SetBrowserType("Chrome"); });
  EXPECT_TRUE(changed.ok());
  EXPECT_EQ(readText(workspaceFile("team")),
            R"({"browserPath":"/usr/bin/firefox","browserType":"Chrome","workspace":"team"})");
}

TEST_F(Store, AChangeGoesBackToTheFileItWasReadFrom) {
  const std::string other = R"({"browserPath":"/other","browserType":"edge","workspace":"other"})";
  makeWorkspace("team", R"({"browserPath":"/old","browserType":"","workspace":"other"})");
  makeWorkspace("other", other);
  setCurrent("team");
  Result<void, ErrorOf<ChangeFailure>> changed;
  printedBy([&] { changed = SetBrowserPath("/new"); });
  EXPECT_TRUE(changed.ok());
  EXPECT_EQ(readText(workspaceFile("team")), R"({"browserPath":"/new","browserType":"","workspace":"other"})");
  EXPECT_EQ(readText(workspaceFile("other")), other);
}

TEST_F(Store, WithNoCurrentWorkspaceTheRecordInTheDataDirectoryIsChanged) {
  fs::create_directories(data());
  writeText(data() / "workspace.json", "{}");
  setCurrent("");
  Result<void, ErrorOf<ChangeFailure>> changed;
  printedBy([&] { changed = SetBrowserType("edge"); });
  EXPECT_TRUE(changed.ok());
  EXPECT_EQ(readText(data() / "workspace.json"), R"({"browserPath":"","browserType":"edge","workspace":""})");
}

TEST_F(Store, AChangeThatCannotReadOrWriteTheRecordLeavesEveryFileAsItWas) {
  const std::string bad = R"({"browserPath":1})";
  makeWorkspace("bad", bad);
  makeWorkspace("locked", "{}");
  fs::permissions(data() / "locked" / "workspace.json", fs::perms(0444));
  makeWorkspace("team", "{}");
  struct Case {
    std::string current;
    ChangeFailure kind;
    int err;
  };
  const Case cases[] = {
      {"missing", ChangeFailure::ReadFailed, ENOENT}, {"bad", ChangeFailure::ReadFailed, 0},
      {"locked", ChangeFailure::WriteFailed, EACCES}, {"../data/team", ChangeFailure::InvalidName, EINVAL},
      {"..", ChangeFailure::InvalidName, EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    setCurrent(c.current);
    Result<void, ErrorOf<ChangeFailure>> changed;
    printedBy([&] { changed = SetBrowserPath("/x"); });
    ASSERT_FALSE(changed.ok());
    EXPECT_EQ(changed.error().kind, c.kind);
    EXPECT_EQ(changed.error().error.err, c.err);
    EXPECT_FALSE(changed.error().error.text.empty());
  }
  EXPECT_FALSE(fs::exists(data() / "missing"));
  EXPECT_EQ(readText(workspaceFile("bad")), bad);
  EXPECT_EQ(readText(workspaceFile("locked")), "{}");
  EXPECT_EQ(readText(workspaceFile("team")), "{}");
  EXPECT_FALSE(fs::exists("workspace.json"));
}

// ---- file replacement ----

TEST_F(Store, ATemporaryLeftByAKilledWriterIsRemovedAndALinkThereIsNotWrittenThrough) {
  load();
  fs::create_directories(data() / "t");
  const fs::path workspaceTemporary = data() / "t" / ".workspace.json.tmp";
  writeText(workspaceTemporary.string(), "{\"browserPath\":\"half");
  writeText("elsewhere", "untouched");
#ifdef _WIN32
  // A link where the system lets us make one, else a stale file.
  std::error_code linkError;
  fs::create_symlink("elsewhere", ".conf.json.tmp", linkError);
  if (linkError) writeText(".conf.json.tmp", "{\"Path\":\"half");
#else
  fs::create_symlink("elsewhere", ".conf.json.tmp");
#endif

  printedBy([] { EXPECT_TRUE(WriteToFile({"", "", "t"}).ok()); });
  EXPECT_TRUE(SetPath("p").ok());

  EXPECT_EQ(readText(workspaceFile("t")), R"({"browserPath":"","browserType":"","workspace":"t"})");
  EXPECT_EQ(readText("conf.json"), R"({"Path":"p","lastWorkspace":""})");
  EXPECT_EQ(readText("elsewhere"), "untouched");
  EXPECT_EQ(entriesOf(data() / "t"), std::set<std::string>{"workspace.json"});
  EXPECT_EQ(entriesOf(work()), (std::set<std::string>{"conf.json", "data", "elsewhere"}));
}

TEST_F(Store, AFailedReplacementLeavesNoTemporaryBehind) {
  fs::create_directory("target");
  const Result<void> result = platform::replaceFile("target", "bytes");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().op, "rename");
  EXPECT_EQ(result.error().err, EISDIR);
  EXPECT_EQ(entriesOf(work()), std::set<std::string>{"target"});
}

}  // namespace
}  // namespace lumoset
