// Acting on many instances at once through HomeEvent, against a fake browser that holds its
// profile as real ones do and keeps a journal of when it started and when it made its lock.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/processes.h"
#include "support/answers.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using testsupport::IsAnswer;
using testsupport::readText;
using testsupport::writeText;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class BulkOperations : public testsupport::Operations {
 protected:
  BulkOperations() {
    sandbox.setText("LUMOSET_FAKE_LOCK", "chromium");
    sandbox.set("LUMOSET_FAKE_JOURNAL", journalFile());
    workspace("team",
              R"({"browserPath":")" LUMOSET_FAKE_LOCKING_BROWSER R"(","browserType":"chrome","workspace":"team"})");
    setCurrent("team");
  }

  ~BulkOperations() override {
    // No browser outlives its test: every one was started by this process.
    for (int pid : platform::processDescendants(::getpid())) ::kill(pid, SIGKILL);
  }

  fs::path journalFile() const { return sandbox.root() / "journal"; }

  std::vector<std::string> addInstances(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "i%02d", i);
      EXPECT_EQ(home.AddInstance(name).Code, 200) << name;
      names.emplace_back(name);
    }
    return names;
  }

  // The answers' list of a bulk operation: [{"name","code","msg"}].
  static nlohmann::json items(const Dto& answer) {
    const nlohmann::json whole = nlohmann::json::parse(toJson(answer));
    EXPECT_EQ(whole["code"], 200);
    return whole["data"];
  }

  static nlohmann::json item(const std::string& name, int code, const std::string& msg) {
    return {{"name", name}, {"code", code}, {"msg", msg}};
  }

  std::map<std::string, bool> running() {
    std::map<std::string, bool> out;
    const nlohmann::json answer = nlohmann::json::parse(toJson(home.ListInstanceStatus()));
    for (const auto& entry : answer["data"]) out[entry["name"]] = entry["running"];
    return out;
  }

  // The most browsers that were ever starting at once: from a start to its lock, or to its
  // end for one that made none.
  int mostStartingAtOnce() const {
    std::vector<std::pair<long long, int>> edges;  // (ms, +1 at a start, -1 at a lock or an end)
    std::istringstream lines(readText(journalFile()));
    std::string what;
    long long ms = 0;
    while (lines >> what >> ms) edges.emplace_back(ms, what == "start" ? 1 : -1);
    std::sort(edges.begin(), edges.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : a.second < b.second;  // a lock before a start at the same ms
    });
    int now = 0, most = 0;
    for (const auto& [at, step] : edges) most = std::max(most, now += step);
    return most;
  }

  std::vector<nlohmann::json> progress() const {
    std::vector<nlohmann::json> out;
    for (const auto& [event, data] : shell.events()) {
      if (event == "InstancesProgress") out.push_back(nlohmann::json::parse(data));
    }
    return out;
  }
};

TEST_F(BulkOperations, StartsAtMostTheWorkspacesCountAtOnceAndAFailedItemLeavesTheOthersAlone) {
  std::vector<std::string> names = addInstances(20);
  writeText(data() / "team" / "settings.json", R"({"workspace":{"parallelStarts":3}})");
  // Each browser takes a while to make its lock; one ends at once without making any.
  sandbox.setText("LUMOSET_FAKE_LOCK_DELAY_MS", "150");
  sandbox.set("LUMOSET_FAKE_FAIL_FOR", data() / "team" / "i07");
  names.insert(names.begin() + 5, "typo");

  const nlohmann::json answers = items(home.StartInstances(names));
  ASSERT_EQ(answers.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The browser that ended at once with a failure status did not start.
    const std::string msg = names[i] == "typo"  ? "实例不存在"
                            : names[i] == "i07" ? "浏览器启动后立即退出（状态 5）"
                                                : "success";
    EXPECT_EQ(answers[i], item(names[i], msg == "success" ? 200 : 1, msg)) << i;
  }
  // The name that is no instance started nothing and made no profile.
  EXPECT_FALSE(fs::exists(data() / "team" / "typo"));

  EXPECT_LE(mostStartingAtOnce(), 3);
  EXPECT_GE(mostStartingAtOnce(), 2) << "the starts ran one after another";
  const std::map<std::string, bool> states = running();
  for (const std::string& name : names) {
    if (name == "typo") continue;
    EXPECT_EQ(states.at(name), name != "i07") << name;
  }

  // Progress: once at the beginning (the refused name already done), then after each item.
  const std::vector<nlohmann::json> events = progress();
  ASSERT_EQ(events.size(), 21u);
  EXPECT_EQ(events.front(), (nlohmann::json{{"action", "start"}, {"done", 1}, {"total", 21}}));
  EXPECT_EQ(events.back(), (nlohmann::json{{"action", "start"}, {"done", 21}, {"total", 21}}));
  // Every start is recorded.
  const nlohmann::json details = nlohmann::json::parse(toJson(home.ListInstanceDetails()))["data"];
  for (const auto& row : details) EXPECT_TRUE(row["lastStarted"].is_string()) << row;

  // Started again: the running ones are left as they are, nothing new starts but i07.
  const std::string before = readText(journalFile());
  sandbox.setText("LUMOSET_FAKE_FAIL_FOR", "");
  EXPECT_EQ(items(home.StartInstances({"i00", "i07"})),
            (nlohmann::json{item("i00", 200, "success"), item("i07", 200, "success")}));
  const std::string after = readText(journalFile());
  EXPECT_EQ(after.substr(before.size()).find("start"), 0u);
  EXPECT_EQ(std::count(after.begin() + static_cast<long>(before.size()), after.end(), '\n'), 2) << "only i07 started";

  // Stopped all at once, each as StopInstance answers.
  names.erase(names.begin() + 5);
  names.push_back("nowhere");
  const nlohmann::json stopped = items(home.StopInstances(names));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string msg = names[i] == "nowhere" ? "实例不存在" : "success";
    EXPECT_EQ(stopped[i], item(names[i], msg == "success" ? 200 : 1, msg)) << i;
  }
  for (const auto& [name, on] : running()) EXPECT_FALSE(on) << name;
  EXPECT_EQ(items(home.StopInstances({"i01"})), nlohmann::json::array({item("i01", 1, "实例未运行")}));
}

TEST_F(BulkOperations, CancellingAnswersTheItemsNotBegunAndLeavesTheStartedOnesRunning) {
  const std::vector<std::string> names = addInstances(6);
  writeText(data() / "team" / "settings.json", R"({"workspace":{"parallelStarts":1}})");
  sandbox.setText("LUMOSET_FAKE_LOCK_DELAY_MS", "400");
  auto run = std::async(std::launch::async, [&] { return home.StartInstances(names); });
  // Cancelled while the first browser makes its lock.
  for (int i = 0; i < 200 && !fs::exists(journalFile()); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(home.CancelInstances().Code, 200);
  const nlohmann::json answers = items(run.get());
  EXPECT_EQ(answers[0], item("i00", 200, "success"));
  for (std::size_t i = 1; i < names.size(); ++i) EXPECT_EQ(answers[i], item(names[i], 1, "已取消")) << i;
  EXPECT_TRUE(running().at("i00"));
  // A cancel counts for the operations under way only.
  EXPECT_EQ(items(home.StartInstances({"i01"})), nlohmann::json::array({item("i01", 200, "success")}));
}

TEST_F(BulkOperations, RestartAndDeleteAnswerEachItemAsTheSingleOperation) {
  addInstances(3);
  ASSERT_EQ(items(home.StartInstances({"i00"})), nlohmann::json::array({item("i00", 200, "success")}));
  const nlohmann::json restarted = items(home.RestartInstances({"i00", "i01"}));
  EXPECT_EQ(restarted, (nlohmann::json{item("i00", 200, "success"), item("i01", 200, "success")}));
  EXPECT_TRUE(running().at("i00"));
  EXPECT_TRUE(running().at("i01"));

  // A running instance is not deleted; the others go to the trash.
  EXPECT_EQ(items(home.DeleteInstances({"i02", "i00", "gone"})),
            (nlohmann::json{item("i02", 200, "success"), item("i00", 1, "实例正在运行，请先停止"),
                            item("gone", 1, "实例不存在")}));
  EXPECT_FALSE(fs::exists(data() / "team" / "i02"));
  EXPECT_TRUE(fs::exists(data() / "team" / "i00"));
  // An empty list is no work.
  EXPECT_THAT(home.StopInstances({}), IsAnswer(200, "success", "[]"));
}

}  // namespace
}  // namespace lumoset
