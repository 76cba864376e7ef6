// Profiles that move, through HomeEvent: an instance exported, imported under another name and
// duplicated, its profile (without what stays behind) and its settings with it; what is refused
// before anything is written, a hostile or cancelled import leaving nothing, and progress told.
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/processes.h"
#include "platform/tree_archive.h"
#include "store/profile_manifest.h"
#include "support/answers.h"
#include "support/fake_browser.h"
#include "support/operations.h"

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

TEST_F(ProfileTransfer, AHostileArchiveIsRefusedByEntryAndLeavesNothing) {
  // An archive of this program's kind whose tree tries to leave the instance.
  const fs::path evil = sandbox.root() / "evil";
  writeText(evil / "ok", "fine");
  fs::create_symlink("../../../outside", evil / "escape");
  ProfileManifest manifest;
  manifest.browserType = "chrome";
  ASSERT_TRUE(platform::writeTreeArchive(archive().string(), evil.string(), kManifestEntry, encodeManifest(manifest),
                                         nullptr, nullptr));
  EXPECT_THAT(home.ImportInstance(archive().string(), "b"),
              IsAnswer(1, "存档中有不能解开的条目: escape（链接指向实例之外）", "null"));
  EXPECT_FALSE(fs::exists(profile("b")));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data() / "team")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "settings.json", "workspace.json"}));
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
