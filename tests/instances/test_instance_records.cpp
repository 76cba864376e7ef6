// When instances were created and last started, and the sort order the page keeps: recorded
// by the operations in the workspace's state file, beside the files that keep their bytes.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "base/time_text.h"
#include "platform/processes.h"
#include "support/answers.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using testsupport::IsAnswer;
using testsupport::readText;
using testsupport::writeText;
namespace fs = std::filesystem;

TEST(TimeText, IsRfc3339InUtcToTheSecond) {
  using namespace std::chrono;
  EXPECT_EQ(rfc3339Utc(sys_days{2026y / December / 17} + 21h + 59min + 38s + 900ms), "2026-12-17T21:59:38Z");
  EXPECT_EQ(rfc3339Utc(sys_days{1999y / February / 28} + 23h + 59min + 59s), "1999-02-28T23:59:59Z");
  EXPECT_EQ(rfc3339Utc(sys_days{2024y / February / 29}), "2024-02-29T00:00:00Z");

  struct Case {
    const char* text;
    bool valid;
  };
  for (const Case& c :
       {Case{"2026-12-17T21:59:38Z", true}, Case{"2024-02-29T00:00:00Z", true}, Case{"2025-02-29T00:00:00Z", false},
        Case{"2026-13-01T00:00:00Z", false}, Case{"2026-12-17T24:00:00Z", false}, Case{"2026-12-17T21:60:00Z", false},
        Case{"2026-12-17 21:59:38Z", false}, Case{"2026-12-17T21:59:38+08:00", false},
        Case{"2026-12-17T21:59:38", false}, Case{"", false}, Case{"2026-1a-17T21:59:38Z", false}}) {
    EXPECT_EQ(isRfc3339Utc(c.text), c.valid) << c.text;
  }
}

class InstanceRecords : public testsupport::Operations {
 protected:
  static constexpr char kRecord[] =
      R"({"browserPath":")" LUMOSET_FAKE_LOCKING_BROWSER R"(","browserType":"chrome","workspace":"team"})";

  InstanceRecords() {
    sandbox.setText("LUMOSET_FAKE_LOCK", "chromium");
    workspace("team", kRecord);
    setCurrent("team");
  }
  ~InstanceRecords() override {
    for (int pid : platform::processDescendants(::getpid())) ::kill(pid, SIGKILL);
  }

  nlohmann::json details() { return nlohmann::json::parse(toJson(home.ListInstanceDetails()))["data"]; }
  fs::path stateFile() const { return data() / "team" / "state.json"; }
};

TEST_F(InstanceRecords, CreatedAndStartedTimesFollowTheInstanceThroughRenameAndDelete) {
  const std::string conf = readText(work() / "conf.json");
  ASSERT_EQ(home.AddInstance("b").Code, 200);
  ASSERT_EQ(home.AddInstance("a").Code, 200);
  fs::create_directories(data() / "team" / "by hand");
  ASSERT_THAT(home.SaveInstanceSettings("b", {"备注 b", {}, "", "", false}), IsAnswer(200, "success", "null"));

  // ListInstance's order; the one made by hand has no times; a remark where there is one.
  nlohmann::json rows = details();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["name"], "a");
  EXPECT_EQ(rows[1]["name"], "b");
  EXPECT_EQ(rows[2],
            (nlohmann::json{{"name", "by hand"}, {"remark", ""}, {"created", nullptr}, {"lastStarted", nullptr}}));
  EXPECT_EQ(rows[1]["remark"], "备注 b");
  for (int i : {0, 1}) {
    EXPECT_TRUE(isRfc3339Utc(rows[i]["created"].get<std::string>())) << rows[i];
    EXPECT_TRUE(rows[i]["lastStarted"].is_null()) << rows[i];
  }
  const std::string createdB = rows[1]["created"];

  // A start records its time; one of an instance made by hand gives it a start but no creation.
  ASSERT_EQ(home.StartInstance("b").Code, 200);
  ASSERT_EQ(home.StartInstance("by hand").Code, 200);
  rows = details();
  EXPECT_TRUE(isRfc3339Utc(rows[1]["lastStarted"].get<std::string>())) << rows[1];
  EXPECT_EQ(rows[1]["created"], createdB);
  EXPECT_TRUE(rows[2]["created"].is_null());
  EXPECT_TRUE(rows[2]["lastStarted"].is_string());
  for (const char* name : {"b", "by hand"}) {
    for (int i = 0; i < 500 && !fs::is_symlink(data() / "team" / name / "SingletonLock"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(home.StopInstance(name).Code, 200) << name;
  }

  // Renamed, the times go along and replace what an earlier instance of that name left;
  // deleted, they go.
  const std::string startedB = details()[1]["lastStarted"];
  ASSERT_THAT(home.RenameInstance("b", "c"), IsAnswer(200, "success", "null"));
  rows = details();
  ASSERT_EQ(rows[2]["name"], "c");
  EXPECT_EQ(rows[2]["created"], createdB);
  EXPECT_EQ(rows[2]["lastStarted"], startedB);
  ASSERT_THAT(home.DeleteInstance("c"), IsAnswer(200, "success", "null"));
  const nlohmann::json state = nlohmann::json::parse(readText(stateFile()));
  EXPECT_FALSE(state["instances"].contains("c"));
  EXPECT_FALSE(state["instances"].contains("b"));
  fs::create_directories(data() / "team" / "c");
  EXPECT_TRUE(details()[2]["created"].is_null()) << "a new c found the old one's times";

  // The files of the requirements' program keep their bytes.
  EXPECT_EQ(readText(work() / "conf.json"), conf);
  EXPECT_EQ(readText(data() / "team" / "workspace.json"), kRecord);
}

TEST_F(InstanceRecords, TheSortOrderIsKeptPerWorkspace) {
  EXPECT_THAT(home.GetInstanceSort(), IsAnswer(200, "success", R"("name")"));
  EXPECT_FALSE(fs::exists(stateFile())) << "reading wrote the file";
  for (const char* sort : {"lastStarted", "created", "name"}) {
    ASSERT_THAT(home.SetInstanceSort(sort), IsAnswer(200, "success", "null"));
    EXPECT_THAT(home.GetInstanceSort(), IsAnswer(200, "success", "\"" + std::string(sort) + "\""));
  }
  ASSERT_THAT(home.SetInstanceSort("created"), IsAnswer(200, "success", "null"));
  for (const char* bad : {"", "Name", "size", "created "}) {
    EXPECT_THAT(home.SetInstanceSort(bad), IsAnswer(1, "排序方式不合法", "null")) << bad;
  }
  // Another workspace has its own.
  workspace("other", R"({"browserPath":"","browserType":"","workspace":"other"})");
  setCurrent("other");
  EXPECT_THAT(home.GetInstanceSort(), IsAnswer(200, "success", R"("name")"));
  setCurrent("team");
  EXPECT_THAT(home.GetInstanceSort(), IsAnswer(200, "success", R"("created")"));
}

TEST_F(InstanceRecords, AFileThatCannotBeReadIsReportedAndNeverReplaced) {
  ASSERT_EQ(home.AddInstance("a").Code, 200);
  const std::string broken = R"({"sort":"created","instances":)";
  writeText(stateFile(), broken);
  const Dto answer = home.ListInstanceDetails();
  EXPECT_EQ(answer.Code, 1);
  EXPECT_EQ(answer.Msg.rfind("读取实例记录失败: ", 0), 0u) << answer.Msg;
  EXPECT_EQ(home.GetInstanceSort().Code, 1);
  // Starting, adding and sorting go on; the file stays as it was, and the failure is logged.
  EXPECT_EQ(home.AddInstance("b").Code, 200);
  EXPECT_EQ(home.StartInstance("a").Code, 200);
  EXPECT_EQ(home.SetInstanceSort("name").Code, 1);
  EXPECT_EQ(readText(stateFile()), broken);
  EXPECT_FALSE(errorLines().empty());
  // Times of another form are unknown, an unknown sort is the name order.
  writeText(stateFile(),
            R"({"sort":"size","instances":{"a":{"created":"yesterday","lastStarted":"2026-12-17T21:59:38Z"}}})");
  EXPECT_THAT(home.GetInstanceSort(), IsAnswer(200, "success", R"("name")"));
  EXPECT_EQ(
      details()[0],
      (nlohmann::json{{"name", "a"}, {"remark", ""}, {"created", nullptr}, {"lastStarted", "2026-12-17T21:59:38Z"}}));
}

}  // namespace
}  // namespace lumoset
