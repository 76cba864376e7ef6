// A profile that a newer browser than the workspace's last wrote, started by every way a browser
// is started for an instance: the page's start of a row and of the selected rows, a restart, a
// link opened in it, the picker's choice, the command line's start and open, and a launcher's
// command. Each refuses, saying which versions, and starts nothing; each forced start (the user
// asked, or --force) starts the browser.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "home/link_picker.h"
#include "launchers/launcher_entry.h"
#include "platform/processes.h"
#include "support/answers.h"
#include "support/fake_browser.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using testsupport::writeText;
namespace fs = std::filesystem;

constexpr char kProfileVersion[] = "121.0.1";
constexpr char kBrowserVersion[] = "120.0.6099.224";
constexpr char kLink[] = "https://example.com/page";

// Whether a process of this machine runs with the profile's argument.
bool browserOfProfileRuns(const std::string& profileArgument) {
  for (const int pid : platform::listProcesses()) {
    const Result<std::vector<std::string>> args = platform::processArguments(pid);
    if (args && std::find(args->begin(), args->end(), profileArgument) != args->end()) return true;
  }
  return false;
}

class NewerProfileStarts : public testsupport::Operations {
 protected:
  NewerProfileStarts() {
    sandbox.set("LUMOSET_FAKE_RECORD", record());
    sandbox.setText("LUMOSET_FAKE_VERSION", kBrowserVersion);
    workspace("team", std::string(R"({"browserPath":")") + LUMOSET_FAKE_BROWSER +
                          R"(","browserType":"chrome","workspace":"team"})");
    setCurrent("team");
    writeText(data() / "team" / "a" / "Last Version", kProfileVersion);
    picker.launches = home.launches;
    picker.startup(&shell);
    picker.url = kLink;
  }
  ~NewerProfileStarts() override {
    for (int pid : platform::processDescendants(::getpid())) ::kill(pid, SIGKILL);
  }

  // A command line run in this process, as the program runs it.
  std::optional<std::string> command(const std::vector<std::string>& args) {
    const Result<CliOptions> options = parseCliOptions(args);
    if (!options) return "unparsed: " + options.error().text;
    CommandOutput output;
    HomeEvent fresh;
    fresh.startup(&shell);
    fresh.launches = home.launches;
    const int status = runCommand(*options, fresh, output);
    if (status == kCommandSucceeded) return std::nullopt;
    return output.err;
  }

  LinkPicker picker;
};

// What a refusing answer says: its message and data; nothing for a start.
std::optional<std::string> said(const Dto& answer) {
  if (answer.IsSuccess()) return std::nullopt;
  std::string data;
  appendValue(data, answer.Data);
  return answer.Msg + " " + data;
}

// What a bulk answer says of its one item: nothing for a start, else its entry.
std::optional<std::string> saidOfItem(const Dto& answer) {
  if (!answer.IsSuccess()) return said(answer);
  const auto* list = std::get_if<JsonData>(&answer.Data);
  if (!list || !list->value || list->value->size() != 1) return "not one item";
  const auto& entry = list->value->at(0);
  if (entry.value("code", 0) == 200) return std::nullopt;
  return entry.dump();
}

TEST_F(NewerProfileStarts, EveryWayOfStartingRefusesANewerProfileUntilForced) {
  const std::string answerText = std::string("配置文件来自更新版本的浏览器 {\"profileVersion\":\"") + kProfileVersion +
                                 R"(","browserVersion":")" + kBrowserVersion + "\"}";
  const std::string itemText = std::string(R"({"name":"a","code":1,"msg":"配置文件来自更新版本的浏览器",)") +
                               R"("profileVersion":")" + kProfileVersion + R"(","browserVersion":")" + kBrowserVersion +
                               "\"}";
  const std::string commandText = std::string("配置文件来自更新版本的浏览器 (") + kProfileVersion +
                                  ")，用当前浏览器 (" + kBrowserVersion +
                                  ") 打开可能丢失数据，仍要启动？\n用 --force 仍然启动\n";
  Launcher launcher;
  launcher.program = "lumoset";
  launcher.workspace = "team";
  launcher.instance = "a";
  launcher.workDir = data().parent_path().string();
  std::vector<std::string> launcherArgs = launcherCommand(launcher);
  launcherArgs.erase(launcherArgs.begin());

  struct Case {
    const char* name;
    std::function<std::optional<std::string>(bool force)> start;
    std::string refusal;
  };
  const Case cases[] = {
      {"a row's start",
       [&](bool force) { return said(force ? home.ForceStartInstance("a") : home.StartInstance("a")); }, answerText},
      {"the selected rows' start",
       [&](bool force) { return saidOfItem(force ? home.ForceStartInstances({"a"}) : home.StartInstances({"a"})); },
       itemText},
      {"a row's restart",
       [&](bool force) { return said(force ? home.ForceRestartInstance("a") : home.RestartInstance("a")); },
       answerText},
      {"the selected rows' restart",
       [&](bool force) { return saidOfItem(force ? home.ForceRestartInstances({"a"}) : home.RestartInstances({"a"})); },
       itemText},
      {"a link opened in it",
       [&](bool force) { return said(force ? home.ForceOpenUrl("a", kLink) : home.OpenUrl("a", kLink)); }, answerText},
      {"the picker",
       [&](bool force) {
         return said(force ? picker.ForceOpenPicked("team", "a", false) : picker.OpenPicked("team", "a", false));
       },
       answerText},
      {"lumoset start",
       [&](bool force) {
         return command(force ? std::vector<std::string>{"start", "--force", "a"}
                              : std::vector<std::string>{"start", "a"});
       },
       commandText},
      {"lumoset open --instance",
       [&](bool force) {
         std::vector<std::string> args{"open", "--instance", "a", kLink};
         if (force) args.insert(args.begin() + 1, "--force");
         return command(args);
       },
       commandText},
      {"a launcher's command",
       [&](bool force) {
         std::vector<std::string> args = launcherArgs;
         if (force) args.insert(args.end() - 2, "--force");
         return command(args);
       },
       commandText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(record());
    EXPECT_EQ(c.start(false), c.refusal);
    EXPECT_FALSE(fs::exists(record())) << "a browser was started";
    EXPECT_EQ(c.start(true), std::nullopt);
    const testsupport::LaunchRecord started = testsupport::waitForRecord(record());
    const std::string profileArgument = "--user-data-dir=" + (data() / "team" / "a").string();
    EXPECT_NE(std::find(started.argv.begin(), started.argv.end(), profileArgument), started.argv.end());
    // The fake browser ends once its record is written; until it has, the profile counts as
    // running and the next way would hand it a link instead of starting it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < giveUp && browserOfProfileRuns(profileArgument)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(browserOfProfileRuns(profileArgument)) << "the forced start's browser did not end";
  }
}

TEST_F(NewerProfileStarts, AProfileOfTheSameOrAnOlderBrowserStartsUnasked) {
  for (const char* version : {kBrowserVersion, "119.0", "not a version"}) {
    SCOPED_TRACE(version);
    fs::remove(record());
    writeText(data() / "team" / "a" / "Last Version", version);
    EXPECT_THAT(home.StartInstance("a"), testsupport::IsAnswer(200, "success", "null"));
    testsupport::waitForRecord(record());
  }
}

}  // namespace
}  // namespace lumoset
