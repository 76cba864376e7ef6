// Profiles that move, through HomeEvent: an instance exported, imported under another name and
// duplicated, its profile (without what stays behind) and its settings with it; what is refused
// before anything is written, a hostile or cancelled import leaving nothing, links left out of
// an export and a copy, and progress told; the fingerprint that tells whether what an archive
// would hold has changed.
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/processes.h"
#include "platform/tree_archive.h"
#include "service/targets.h"
#include "sharing/profile_fingerprint.h"
#include "store/profile_manifest.h"
#include "support/answers.h"
#include "support/fake_browser.h"
#include "support/hostile_archive.h"
#include "support/operations.h"
#include "support/run_program.h"
#include "transfer/transfer_progress.h"

namespace lumoset {
namespace {

using ::testing::StartsWith;
using testsupport::IsAnswer;
using testsupport::readText;
using testsupport::treeOf;
using testsupport::writeText;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProfileTransfer : public testsupport::Operations {
 protected:
  ProfileTransfer() {
    workspace("team", std::string(R"({"browserPath":")") + LUMOSET_FAKE_BROWSER +
                          R"(","browserType":"chrome","workspace":"team"})");
    setCurrent("team");
    writeText(profile("a") / "Local State", R"({"profile":{}})");
    writeText(profile("a") / "Last Version", "120.0.6099.224");
    writeText(profile("a") / "Default" / "Cookies", "cookies");
    writeText(profile("a") / "Default" / "Cache" / "data_0", "cached");
    writeText(profile("a") / "Default" / "Local Storage" / "leveldb" / "000003.log", "storage");
    writeText(data() / "team" / "settings.json",
              R"({"instances":{"a":{"remark":"工作账号","startUrls":["https://start.example/"],"args":"--lang=fr"}}})");
  }
  ~ProfileTransfer() override {
    for (int pid : platform::processDescendants(::getpid())) ::kill(pid, SIGKILL);
  }
  fs::path profile(const std::string& name) const { return data() / "team" / name; }
  fs::path archive() const { return sandbox.root() / "a.tar.zst"; }
  std::vector<std::string> keptOf(const std::string& name) const {
    std::vector<std::string> tree = treeOf(profile(name));
    std::erase_if(tree, [](const std::string& line) { return line.starts_with("Default/Cache"); });
    return tree;
  }
  nlohmann::json settings() const { return nlohmann::json::parse(readText(data() / "team" / "settings.json")); }
};

// What an archive holds changes the fingerprint; what an archive leaves out does not, so that a
// browser's run that changed only caches, locks or its standard error sends nothing.
TEST_F(ProfileTransfer, TheFingerprintFollowsWhatTheArchiveWouldHold) {
  struct Case {
    const char* name;
    std::function<void()> change;
    bool changes;
  };
  const fs::path cookies = profile("a") / "Default" / "Cookies";
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"a cache", [&] { writeText(profile("a") / "Default" / "Cache" / "data_1", "more"); }, false},
      {"the lock", [&] { fs::create_symlink("host-1", profile("a") / "SingletonLock"); }, false},
      {"the standard error", [&] { writeText(profile("a") / ".lumoset-stderr", "words"); }, false},
      {"a link", [&] { fs::create_symlink("/etc", profile("a") / "Default" / "outside"); }, false},
      {"a file's bytes", [&] { writeText(cookies, "COOKIES"); }, true},
      {"a file's time", [&] { fs::last_write_time(cookies, fs::last_write_time(cookies) - 1h); }, true},
      {"a new file", [&] { writeText(profile("a") / "Default" / "History", ""); }, true},
      {"an empty directory", [&] { fs::create_directories(profile("a") / "Default" / "IndexedDB"); }, true},
      {"a file gone", [&] { fs::remove(profile("a") / "Last Version"); }, true},
      {"the settings",
       [&] { writeText(data() / "team" / "settings.json", R"({"instances":{"a":{"remark":"另一个"}}})"); }, true},
  };
  const auto fingerprint = [&] {
    const Outcome<InstanceTarget> target = instanceTarget(home, "a", Presence::Required, Presence::Required);
    EXPECT_TRUE(target);
    const Result<std::string> print = profileFingerprint(*target);
    EXPECT_TRUE(print) << print.error().text;
    return print ? *print : std::string();
  };
  for (const Case& c : cases) {
    const std::string before = fingerprint();
    EXPECT_EQ(before.size(), 16u);
    c.change();
    EXPECT_EQ(fingerprint() != before, c.changes) << c.name;
  }
}

TEST_F(ProfileTransfer, AnExportedInstanceComesBackUnderAnotherNameWithItsSettings) {
  ASSERT_THAT(home.ExportInstance("a", archive().string()), IsAnswer(200, "success", "null"));
  const auto first = platform::readFirstEntry(archive().string(), kManifestEntry, kManifestMaxBytes);
  ASSERT_TRUE(first);
  const Result<ProfileManifest> manifest = decodeManifest(*first);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->browserType, "chrome");
  EXPECT_EQ(manifest->browserVersion, "120.0.6099.224");
  EXPECT_EQ(manifest->settings.remark, "工作账号");

  ASSERT_THAT(home.ImportInstance(archive().string(), "b"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(treeOf(profile("b")), keptOf("a"));
  // Everything but the extra arguments, which an archive's import drops unless kept.
  nlohmann::json withoutArgs = settings()["instances"]["a"];
  withoutArgs["args"] = "";
  EXPECT_EQ(settings()["instances"]["b"], withoutArgs);
  // Progress was told, ending with everything done.
  std::vector<nlohmann::json> progress;
  for (const auto& [event, data] : shell.events()) {
    if (event == "ProfileProgress") progress.push_back(nlohmann::json::parse(data));
  }
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back()["action"], "import");
  EXPECT_EQ(progress.back()["filesDone"], progress.back()["filesTotal"]);
}

TEST_F(ProfileTransfer, ADuplicateIsTheSameInstanceUnderANewNameAndLeavesNoArchive) {
  ASSERT_THAT(home.DuplicateInstance("a", "copy"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(treeOf(profile("copy")), keptOf("a"));
  EXPECT_EQ(settings()["instances"]["copy"]["remark"], "工作账号");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data() / "team")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "copy", "settings.json", "state.json", "workspace.json"}));
  // Its progress is of the whole copy, packing and unpacking: it only grows, to its total.
  std::uint64_t last = 0, total = 0;
  for (const auto& [event, data] : shell.events()) {
    if (event != "ProfileProgress") continue;
    const nlohmann::json progress = nlohmann::json::parse(data);
    EXPECT_EQ(progress["action"], "duplicate");
    EXPECT_GE(progress["bytesDone"].get<std::uint64_t>(), last);
    last = progress["bytesDone"].get<std::uint64_t>();
    total = progress["bytesTotal"].get<std::uint64_t>();
  }
  EXPECT_GT(total, 0u);
  EXPECT_EQ(last, total);
}

TEST_F(ProfileTransfer, WhatCannotBeDoneIsRefusedBeforeAnythingIsWritten) {
  ASSERT_THAT(home.ExportInstance("a", archive().string()), IsAnswer(200, "success", "null"));
  fs::create_directories(profile("b"));
  EXPECT_THAT(home.ImportInstance(archive().string(), "b"), IsAnswer(1, "实例已存在", "null"));
  EXPECT_THAT(home.ImportInstance(archive().string(), ".."), IsAnswer(1, "名称不合法", "null"));
  EXPECT_THAT(home.ExportInstance("gone", archive().string()), IsAnswer(1, "实例不存在", "null"));
  EXPECT_THAT(home.DuplicateInstance("a", "b"), IsAnswer(1, "实例已存在", "null"));
  writeText(sandbox.root() / "not.tar.zst", "not an archive");
  EXPECT_THAT(home.ImportInstance((sandbox.root() / "not.tar.zst").string(), "c"),
              IsAnswer(1, "不是 Lumoset 的实例存档", "null"));
  // Another workspace's browser type.
  workspace("fox", std::string(R"({"browserPath":")") + LUMOSET_FAKE_BROWSER +
                       R"(","browserType":"firefox","workspace":"fox"})");
  setCurrent("fox");
  EXPECT_THAT(home.ImportInstance(archive().string(), "c"), IsAnswer(1, "存档的浏览器类型与工作空间不同", "null"));
  EXPECT_FALSE(fs::exists(data() / "fox" / "c"));
  EXPECT_FALSE(fs::exists(profile("c")));
}

TEST_F(ProfileTransfer, ARunningInstanceIsNeitherExportedNorCopied) {
  sandbox.setText("LUMOSET_FAKE_LOCK", "chromium");
  workspace("team", std::string(R"({"browserPath":")") + LUMOSET_FAKE_LOCKING_BROWSER +
                        R"(","browserType":"chrome","workspace":"team"})");
  ASSERT_THAT(home.StartInstance("a"), IsAnswer(200, "success", "null"));
  for (int i = 0; i < 500 && !fs::is_symlink(profile("a") / "SingletonLock"); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_THAT(home.ExportInstance("a", archive().string()), IsAnswer(1, "实例正在运行，请先停止", "null"));
  EXPECT_THAT(home.DuplicateInstance("a", "copy"), IsAnswer(1, "实例正在运行，请先停止", "null"));
  EXPECT_FALSE(fs::exists(archive()));
  EXPECT_FALSE(fs::exists(profile("copy")));
}

// Every hostile archive is refused naming its first link, nothing of it is left in the
// workspace, and the file outside that it aimed at is as it was.
TEST_F(ProfileTransfer, AHostileArchiveIsRefusedByEntryAndLeavesNothing) {
  const fs::path victim = sandbox.root() / "outside" / "victim";
  writeText(victim, "untouched");
  ProfileManifest manifest;
  manifest.browserType = "chrome";
  for (const testsupport::HostileCase& c : testsupport::hostileCases(victim.string())) {
    SCOPED_TRACE(c.what);
    testsupport::writeHostileArchive(archive(), std::string(kManifestEntry), encodeManifest(manifest), c.items);
    EXPECT_THAT(home.ImportInstance(archive().string(), "b"),
                IsAnswer(1, "存档中有不能解开的条目: " + c.refused + "（" + c.why + "）", "null"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(profile("b"))));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data() / "team")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "settings.json", "workspace.json"}));
    EXPECT_EQ(readText(victim), "untouched");
    EXPECT_EQ(treeOf(sandbox.root() / "outside"), (std::vector<std::string>{"victim=untouched"}));
  }
}

// An archive of more entries than any profile holds is refused at the first past the limit,
// whatever they are (here the same directory over and over, which unpacks quickly), and leaves
// nothing.
TEST_F(ProfileTransfer, AnArchiveOfTooManyEntriesIsRefusedAndLeavesNothing) {
  ProfileManifest manifest;
  manifest.browserType = "chrome";
  {
    struct archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_zstd(a);
    ASSERT_EQ(archive_write_open_filename(a, archive().c_str()), ARCHIVE_OK);
    const std::string bytes = encodeManifest(manifest);
    archive_entry* e = archive_entry_new();
    archive_entry_copy_pathname(e, std::string(kManifestEntry).c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
    ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_clear(e);
    archive_entry_copy_pathname(e, "d/");
    archive_entry_set_filetype(e, AE_IFDIR);
    archive_entry_set_perm(e, 0755);
    for (std::uint64_t i = 0; i <= kMaxArchiveEntries; ++i) ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK);
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
  }
  EXPECT_LT(fs::file_size(archive()), 1u << 20);
  EXPECT_THAT(home.ImportInstance(archive().string(), "b"), IsAnswer(1, "存档中的条目过多", "null"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data() / "team")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "settings.json", "workspace.json"}));
}

// A profile with links in it (one in, one out, one to a directory) is exported and copied
// without any: the answer counts them, the copy holds the rest, and nothing of what they lead
// to is in the archive.
TEST_F(ProfileTransfer, AnExportAndACopyLeaveLinksOutAndCountThem) {
  writeText(sandbox.root() / "outside" / "secret", "not to be taken");
  fs::create_symlink("Cookies", profile("a") / "Default" / "Cookies-link");
  fs::create_symlink(sandbox.root() / "outside" / "secret", profile("a") / "Default" / "Secret");
  fs::create_symlink(sandbox.root() / "outside", profile("a") / "Default" / "Elsewhere");
  std::vector<std::string> kept = keptOf("a");
  std::erase_if(kept, [](const std::string& line) {
    return line.starts_with("Default/Cookies-link") || line.starts_with("Default/Secret") ||
           line.starts_with("Default/Elsewhere");
  });

  ASSERT_THAT(home.ExportInstance("a", archive().string()), IsAnswer(200, "success", R"("（已略过 3 个链接）")"));
  ASSERT_THAT(home.ImportInstance(archive().string(), "b"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(treeOf(profile("b")), kept);
  ASSERT_THAT(home.DuplicateInstance("a", "c"), IsAnswer(200, "success", R"("（已略过 3 个链接）")"));
  EXPECT_EQ(treeOf(profile("c")), kept);
  EXPECT_EQ(readText(sandbox.root() / "outside" / "secret"), "not to be taken");
}

// Debian's chromium on what moves: an archive whose links would lead its cookies out is refused
// whole; a profile with such links copied leaves them out, and chromium started on the copy
// writes its profile inside it and nothing where the links led.
TEST_F(ProfileTransfer, DebiansChromiumOnACopyWhoseLinksWereLeftOutWritesOnlyInsideIt) {
  const std::string chromium = "/usr/bin/chromium";
  if (!fs::exists(chromium)) GTEST_SKIP() << "no " << chromium;
  const fs::path outside = sandbox.root() / "outside";
  writeText(outside / "victim", "untouched");
  writeText(outside / "Local State", "{}");
  ProfileManifest manifest;
  manifest.browserType = "chrome";
  testsupport::writeHostileArchive(
      archive(), std::string(kManifestEntry), encodeManifest(manifest),
      {testsupport::linkItem("d/s", ".."),
       testsupport::linkItem("Default/Preferences", "../d/s/d/s/../../../../outside/victim")});
  EXPECT_THAT(home.ImportInstance(archive().string(), "hostile"),
              IsAnswer(1, "存档中有不能解开的条目: d/s（符号链接）", "null"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(profile("hostile"))));

  // The same links made in an instance's profile by hand, where chromium writes at its start.
  fs::create_directories(profile("a") / "d");
  fs::create_symlink("..", profile("a") / "d" / "s");
  fs::create_symlink((outside / "victim").string(), profile("a") / "Default" / "Preferences");
  fs::create_symlink("../outside/Local State", profile("a") / "Local State.link");
  fs::remove(profile("a") / "Local State");
  fs::create_symlink((outside / "Local State").string(), profile("a") / "Local State");
  ASSERT_THAT(home.DuplicateInstance("a", "copy"), IsAnswer(200, "success", R"("（已略过 4 个链接）")"));
  for (const std::string& line : treeOf(profile("copy"))) EXPECT_EQ(line.find("->"), std::string::npos) << line;

  const std::vector<std::string> outsideBefore = treeOf(outside);
  const testsupport::ProgramRun run = testsupport::runProgram(
      chromium,
      {"--headless", "--no-sandbox", "--user-data-dir=" + profile("copy").string(), "--dump-dom", "about:blank"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, ::testing::HasSubstr("<body></body>"));
  // Chromium wrote its profile, as files of the copy's own.
  EXPECT_FALSE(fs::is_symlink(profile("copy") / "Default" / "Preferences"));
  EXPECT_TRUE(fs::is_regular_file(profile("copy") / "Default" / "Preferences"));
  EXPECT_TRUE(fs::is_regular_file(profile("copy") / "Local State"));
  EXPECT_EQ(treeOf(outside), outsideBefore);
  EXPECT_EQ(readText(outside / "victim"), "untouched");
}

}  // namespace
}  // namespace lumoset

namespace lumoset {
namespace {

TEST_F(ProfileTransfer, AProfileIsNewerOnlyWhenBothVersionsAreKnownAndTheBrowserIsAskedOncePerPath) {
  struct Case {
    const char* name;
    const char* lastVersion;  // nullptr: the profile records none
    const char* browser;      // what the browser's --version names
    const char* answer;
    int asked;  // times the browser is asked, over two checks
  };
  const Case cases[] = {
      {"newer", "120.0.6099.224", "119.0.6045.199",
       R"({"profileVersion":"120.0.6099.224","browserVersion":"119.0.6045.199","newer":true})", 1},
      {"same", "120.0.6099.224", "120.0.6099.224",
       R"({"profileVersion":"120.0.6099.224","browserVersion":"120.0.6099.224","newer":false})", 1},
      {"older", "120.0.6099.224", "121.0",
       R"({"profileVersion":"120.0.6099.224","browserVersion":"121.0","newer":false})", 1},
      {"browser names no version", "120.0.6099.224", "",
       R"({"profileVersion":"120.0.6099.224","browserVersion":null,"newer":false})", 1},
      // A profile that records no version asks nothing of the browser.
      {"profile records none", nullptr, "1.0", R"({"profileVersion":null,"browserVersion":null,"newer":false})", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.lastVersion) {
      writeText(profile("a") / "Last Version", c.lastVersion);
    } else {
      fs::remove(profile("a") / "Last Version");
    }
    const fs::path asked = sandbox.root() / (std::string(c.name) + ".asked");
    sandbox.setText("LUMOSET_FAKE_VERSION", c.browser);
    sandbox.set("LUMOSET_FAKE_VERSION_ASKED", asked);
    HomeEvent fresh;
    fresh.startup(&shell);
    EXPECT_THAT(fresh.CheckProfileVersion("a"), IsAnswer(200, "success", c.answer));
    EXPECT_THAT(fresh.CheckProfileVersion("a"), IsAnswer(200, "success", c.answer));
    const std::string lines = fs::exists(asked) ? readText(asked) : "";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), c.asked);
  }
  EXPECT_THAT(home.CheckProfileVersion("typo"), IsAnswer(1, "实例不存在", "null"));
}

}  // namespace
}  // namespace lumoset
