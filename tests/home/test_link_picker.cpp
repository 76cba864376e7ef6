// The link picker's operations: every workspace's instances in the order the user picks from
// (running first, then the one started last), opening the link in the one chosen (and a rule
// for its site on request), opening it without an instance, and how the picker ends.
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "home/link_picker.h"
#include "platform/processes.h"
#include "support/answers.h"
#include "support/fake_browser.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using testsupport::IsAnswer;
using testsupport::writeText;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drives a LinkPicker over two workspaces, team and solo, whose configured browser is a fake that
// leaves a record of its arguments. A call's effects are read in several places: the returned
// answer, the launch record, the rules in links.json, the outcomes collected from the finished
// callback, and the shell's count of close requests. The constructor prepares the picker with its
// link before each test, and tests that need a picker in another state build their own.
class LinkPickerOperations : public testsupport::Operations {
 protected:
  LinkPickerOperations() {
    sandbox.set("LUMOSET_FAKE_RECORD", record());
    for (const char* name : {"team", "solo"}) {
      workspace(name, std::string(R"({"browserPath":")") + LUMOSET_FAKE_BROWSER +
                          R"(","browserType":"chrome","workspace":")" + name + R"("})");
    }
    // With team as the current workspace, a test that picks from solo shows that the choice, not
    // the current workspace, decides where the link opens.
    setCurrent("team");
    picker.launches = home.launches;
    picker.startup(&shell);
    picker.url = "https://www.example.com/page?q=1";
    // Each end of the picker adds one entry, so the length tells how often it ended and the value
    // whether a link was opened.
    picker.finished = [this](bool opened) { outcomes.push_back(opened); };
  }
  ~LinkPickerOperations() override {
    // Launched browsers are processes of their own and could outlive the test. This body runs
    // before the members and the base class are destroyed, so they are killed while the fixture is
    // still whole.
    for (int pid : platform::processDescendants(::getpid())) ::kill(pid, SIGKILL);
  }

  // A directory is all an instance needs to be listed. With no entry in state.json it counts as
  // never started.
  void instance(const std::string& workspace, const std::string& name) {
    fs::create_directories(data() / workspace / name);
  }
  // Reads the file anew on each call, so the result is the rules as they stand at that moment.
  nlohmann::json rules() const { return nlohmann::json::parse(testsupport::readText(work() / "links.json")); }

  LinkPicker picker;
  std::vector<bool> outcomes;
};

TEST_F(LinkPickerOperations, EveryWorkspacesInstancesRunningFirstThenTheOneStartedLast) {
  for (const char* name : {"a", "b", "c"}) instance("team", name);
  for (const char* name : {"d", "e"}) instance("solo", name);
  writeText(data() / "team" / "state.json",
            R"({"instances":{"a":{"lastStarted":"2026-01-02T00:00:00Z"},"b":{"lastStarted":"2026-03-01T00:00:00Z"}}})");
  writeText(data() / "solo" / "state.json", R"({"instances":{"e":{"lastStarted":"2026-02-01T00:00:00Z"}}})");
  // d's browser runs: it comes first though it was never started by Lumoset's records.
  sandbox.setText("LUMOSET_FAKE_LOCK", "chromium");
  // Replaces solo's configuration with a browser that takes the profile lock. This has to happen
  // before d is started below.
  workspace("solo", std::string(R"({"browserPath":")") + LUMOSET_FAKE_LOCKING_BROWSER +
                        R"(","browserType":"chrome","workspace":"solo"})");
  // Starting d goes through a second home object set to solo, which leaves the current workspace
  // at team.
  HomeEvent solo;
  solo.startup(&shell);
  solo.workspace = "solo";
  ASSERT_THAT(solo.StartInstance("d"), IsAnswer(200, "success", "null"));
  // The start can return before the browser has made its lock, and listing too early could show d
  // as not running. The wait is at most 500 times 10 ms, about 5 seconds. It tests for the link
  // itself because the target of a lock link need not exist.
  for (int i = 0; i < 500 && !fs::is_symlink(data() / "solo" / "d" / "SingletonLock"); ++i)
    std::this_thread::sleep_for(10ms);

  const Dto answer = picker.ListPickInstances();
  ASSERT_EQ(answer.Code, 200) << answer.Msg;
  const nlohmann::json rows = testsupport::answerData(answer);
  std::vector<std::string> order;
  for (const auto& row : rows)
    order.push_back(row["workspace"].get<std::string>() + "/" + row["name"].get<std::string>());
  // Running d leads although it has no start time. The rest go by time, newest first, across
  // workspaces: b on 1 March, e on 1 February, a on 2 January, and c, with none, at the end.
  EXPECT_EQ(order, (std::vector<std::string>{"solo/d", "team/b", "solo/e", "team/a", "team/c"}));
  EXPECT_TRUE(rows[0]["running"].get<bool>());
  EXPECT_FALSE(rows[1]["running"].get<bool>());
  EXPECT_EQ(rows[1]["lastStarted"], "2026-03-01T00:00:00Z");
  EXPECT_TRUE(rows[4]["lastStarted"].is_null());
  EXPECT_EQ(rows[1].size(), 5u) << rows[1];  // workspace, name, remark, running, lastStarted
}

TEST_F(LinkPickerOperations, NoInstanceAnywhereIsAnEmptyList) {
  // An empty list is still a success, and its data is null rather than an empty array.
  EXPECT_THAT(picker.ListPickInstances(), IsAnswer(200, "success", "null"));
}

TEST_F(LinkPickerOperations, TheChosenInstanceOfAnyWorkspaceOpensTheLinkAndTheSiteIsRememberedOnRequest) {
  instance("solo", "b");
  instance("team", "a");
  writeText(work() / "links.json", R"([{"host":"other.example","workspace":"team","instance":"a"}])");

  ASSERT_THAT(picker.OpenPicked("solo", "b", true), IsAnswer(200, "success", "null"));
  // The browser writes its record from another process, so the test waits for it before comparing.
  // The arguments must match exactly: the program, the instance's directory in solo as profile,
  // then the link.
  const testsupport::LaunchRecord started = testsupport::waitForRecord(record());
  EXPECT_EQ(started.argv,
            (std::vector<std::string>{LUMOSET_FAKE_BROWSER, "--user-data-dir=" + (data() / "solo" / "b").string(),
                                      picker.url}));
  // The rule goes after the others, for the link's host; the picker ends and its window closes.
  EXPECT_EQ(rules(), nlohmann::json::parse(R"([{"host":"other.example","workspace":"team","instance":"a"},
                                               {"host":"www.example.com","workspace":"solo","instance":"b"}])"));
  EXPECT_EQ(outcomes, std::vector<bool>{true});
  EXPECT_EQ(shell.closeRequests(), 1);
  // The current workspace stays the one it was.
  EXPECT_THAT(home.GetCurrWorkspace(), IsAnswer(200, "success", R"("team")"));
}

TEST_F(LinkPickerOperations, WithoutRememberingNoRuleIsWritten) {
  instance("team", "a");
  ASSERT_THAT(picker.OpenPicked("team", "a", false), IsAnswer(200, "success", "null"));
  // Waiting for the launch first means the missing rules file is checked after the link was really
  // opened.
  testsupport::waitForRecord(record());
  EXPECT_FALSE(fs::exists(work() / "links.json"));
  EXPECT_EQ(outcomes, std::vector<bool>{true});
}

TEST_F(LinkPickerOperations, AChoiceThatFailsLeavesThePickerOpen) {
  struct Case {
    std::string workspace, name, msg;
  };
  // Each row fails for a different reason: a missing instance, a name that is not allowed, and a
  // missing workspace. The name ".." would otherwise lead out of the data directory.
  const Case cases[] = {
      {"team", "gone", "实例不存在"},
      {"..", "a", "名称不合法"},
      {"nowhere", "a", "工作空间不存在"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workspace + "/" + c.name);
    // Remembering is requested each time, so the check for links.json below proves that a failed
    // choice writes no rule.
    EXPECT_THAT(picker.OpenPicked(c.workspace, c.name, true), IsAnswer(1, c.msg, "null"));
  }
  // No outcome and no close request means the picker has not ended and another choice can still be
  // made.
  EXPECT_TRUE(outcomes.empty());
  EXPECT_EQ(shell.closeRequests(), 0);
  EXPECT_FALSE(fs::exists(work() / "links.json"));
  EXPECT_FALSE(fs::exists(record()));
}

TEST_F(LinkPickerOperations, WithoutAnInstanceTheLinkOpensInTheWorkspacesBrowserAsItIs) {
  ASSERT_THAT(picker.OpenWithoutProfile(), IsAnswer(200, "success", "null"));
  // No --user-data-dir is passed here: the link is the browser's only argument.
  EXPECT_EQ(testsupport::waitForRecord(record()).argv, (std::vector<std::string>{LUMOSET_FAKE_BROWSER, picker.url}));
  EXPECT_EQ(outcomes, std::vector<bool>{true});

  // None chosen: there is no browser to ask.
  LinkPicker another;
  another.startup(&shell);
  another.url = picker.url;
  // The second picker does have a link, so the refusal can only come from the missing workspace.
  setCurrent("");
  EXPECT_THAT(another.OpenWithoutProfile(), IsAnswer(1, "请先选择工作空间", "null"));
}

TEST_F(LinkPickerOperations, ClosingEndsThePickerOnceWithNothingOpened) {
  EXPECT_THAT(picker.GetLink(),
              IsAnswer(200, "success", R"({"url":"https://www.example.com/page?q=1","host":"www.example.com"})"));
  EXPECT_THAT(picker.ClosePicker(), IsAnswer(200, "success", "null"));
  picker.abandon();  // its window then goes
  // Both ClosePicker and abandon would end the picker, but only the first is reported: one false,
  // not two.
  EXPECT_EQ(outcomes, std::vector<bool>{false});
  EXPECT_EQ(shell.closeRequests(), 1);
  EXPECT_FALSE(fs::exists(record()));
}

TEST_F(LinkPickerOperations, TheHomeWindowsPickerHasNoLinkToOpenOrWindowToClose) {
  LinkPicker homePicker;
  homePicker.startup(&shell);
  // The instance exists, so OpenPicked below is refused for want of a link and not for a bad
  // choice.
  instance("team", "a");
  EXPECT_THAT(homePicker.GetLink(), IsAnswer(1, "没有要打开的链接", "null"));
  EXPECT_THAT(homePicker.OpenPicked("team", "a", true), IsAnswer(1, "没有要打开的链接", "null"));
  EXPECT_THAT(homePicker.OpenWithoutProfile(), IsAnswer(1, "没有要打开的链接", "null"));
  EXPECT_THAT(homePicker.ClosePicker(), IsAnswer(1, "没有要打开的链接", "null"));
  EXPECT_EQ(shell.closeRequests(), 0);
  // It still lists the instances, for the rules dialog.
  EXPECT_EQ(homePicker.ListPickInstances().Code, 200);
}

}  // namespace
}  // namespace lumoset
