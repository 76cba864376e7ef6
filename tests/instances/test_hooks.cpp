// The points of an instance's life where the other features take part (instances/hooks.h), as
// the operations call them: each list in the order its parts were added, the first refusal
// answered with nothing changed here, a refused rename asked back of the parts that agreed, a
// refused start told to the parts that made it ready, and what follows a change told once it is
// done; the version of a profile brought in, and an instance held elsewhere.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "instances/hooks.h"
#include "service/answers.h"
#include "support/answers.h"
#include "support/fake_browser.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using testsupport::IsAnswer;
using testsupport::writeText;
namespace fs = std::filesystem;

using Calls = std::vector<std::string>;

class InstanceHookPoints : public testsupport::Operations {
 protected:
  InstanceHookPoints() {
    sandbox.set("LUMOSET_FAKE_RECORD", record());
    workspace("team", std::string(R"({"browserPath":")") + testsupport::jsonText(testsupport::fakeBrowserProgram()) +
                          R"(","browserType":"chrome","workspace":"team"})");
    setCurrent("team");
  }

  // The session's hooks become these.
  void use(InstanceHooks hooks) { home.hooks = std::make_shared<const InstanceHooks>(std::move(hooks)); }

  // A part that records its call and agrees, or refuses in its kind's words.
  InstanceHooks::Asks<const InstanceTarget&>::value_type asks(const std::string& part, bool agrees = true) {
    return [this, part, agrees](Session&, const InstanceTarget& target) -> Outcome<void> {
      calls.push_back(part + " " + target.name);
      if (!agrees) return refuse(Fault::RemoteNameExists);
      return {};
    };
  }

  Calls calls;
};

TEST_F(InstanceHookPoints, AddingAsksEachPartInTurnAndTheFirstRefusalMakesNothing) {
  InstanceHooks hooks;
  hooks.adding = {asks("first"), asks("second", false), asks("third")};
  use(hooks);
  EXPECT_THAT(home.AddInstance("a"), IsAnswer(1, kRemoteNameExists, "null"));
  EXPECT_EQ(calls, (Calls{"first a", "second a"}));
  EXPECT_FALSE(fs::exists(data() / "team" / "a"));

  calls.clear();
  hooks.adding = {asks("first"), asks("second")};
  use(hooks);
  EXPECT_THAT(home.AddInstance("a"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(calls, (Calls{"first a", "second a"}));
  EXPECT_TRUE(fs::is_directory(data() / "team" / "a"));
}

TEST_F(InstanceHookPoints, ARenameAPartRefusesIsAskedBackOfThoseThatAgreedAndTheProfileStays) {
  writeText(data() / "team" / "a" / "Cookies", "kept");
  InstanceHooks hooks;
  const auto renaming = [this](const std::string& part, bool agrees) {
    return [this, part, agrees](Session&, const InstanceTarget& target, const std::string& newName) -> Outcome<void> {
      // Each part sees the profile under its new name while it is asked.
      calls.push_back(part + " " + target.name + ">" + newName +
                      (fs::exists(data() / "team" / newName / "Cookies") ? " moved" : " not moved"));
      if (!agrees) return refuse(Fault::RemoteNameExists);
      return {};
    };
  };
  hooks.renaming = {renaming("first", true), renaming("second", false)};
  hooks.renamed = {[this](Session&, const InstanceTarget& target, const std::string& newName) {
    calls.push_back("renamed " + target.name + ">" + newName);
  }};
  use(hooks);
  EXPECT_THAT(home.RenameInstance("a", "b"), IsAnswer(1, kRemoteNameExists, "null"));
  EXPECT_EQ(calls, (Calls{"first a>b moved", "second a>b moved", "first b>a not moved"}));
  EXPECT_EQ(testsupport::readText(data() / "team" / "a" / "Cookies"), "kept");
  EXPECT_FALSE(fs::exists(data() / "team" / "b"));

  calls.clear();
  hooks.renaming = {renaming("first", true)};
  use(hooks);
  EXPECT_THAT(home.RenameInstance("a", "b"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(calls, (Calls{"first a>b moved", "renamed a>b"}));
  EXPECT_EQ(testsupport::readText(data() / "team" / "b" / "Cookies"), "kept");
}

TEST_F(InstanceHookPoints, DeletingAsksBeforeTheTrashAndWhatFollowsIsToldOnceTheProfileIsGone) {
  fs::create_directories(data() / "team" / "a");
  InstanceHooks hooks;
  hooks.deleting = {asks("deleting", false)};
  hooks.deleted = {[this](Session&, const InstanceTarget& target) {
    calls.push_back("deleted " + target.name + (fs::exists(target.profileDir) ? " there" : " gone"));
  }};
  use(hooks);
  EXPECT_THAT(home.DeleteInstance("a"), IsAnswer(1, kRemoteNameExists, "null"));
  EXPECT_EQ(calls, (Calls{"deleting a"}));
  EXPECT_TRUE(fs::is_directory(data() / "team" / "a"));

  // A deletion for good comes where the trash could not take the profile: the parts were asked
  // then.
  calls.clear();
  EXPECT_THAT(home.PurgeInstance("a"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(calls, (Calls{"deleted a gone"}));
}

TEST_F(InstanceHookPoints, AStartAPartRefusesLaunchesNothingAndThePartsBeforeItHearNothingStarted) {
  std::vector<int> pids;
  const auto starting = [&](bool agrees) {
    return [&pids, agrees](Session&, const InstanceTarget&) -> Outcome<InstanceHooks::AfterLaunch> {
      if (!agrees) return refuse(Fault::RemoteNameExists);
      return InstanceHooks::AfterLaunch([&pids](int pid) { pids.push_back(pid); });
    };
  };
  InstanceHooks hooks;
  hooks.starting = {starting(true), starting(false)};
  use(hooks);
  EXPECT_THAT(home.StartInstance("a"), IsAnswer(1, kRemoteNameExists, "null"));
  EXPECT_EQ(pids, std::vector<int>{0});
  EXPECT_FALSE(fs::exists(record()));

  // A start the settings refuse after the parts made the profile ready: nothing started.
  pids.clear();
  hooks.starting = {starting(true), starting(true)};
  use(hooks);
  writeText(data() / "team" / "settings.json", R"({"instances":{"a":{"proxy":"nonsense"}}})");
  EXPECT_THAT(home.StartInstance("a"), IsAnswer(1, ::testing::StartsWith("代理服务器格式不正确")));
  EXPECT_EQ(pids, (std::vector<int>{0, 0}));

  pids.clear();
  fs::remove(data() / "team" / "settings.json");
  EXPECT_THAT(home.StartInstance("a"), IsAnswer(200, "success", "null"));
  const int launched = std::stoi(testsupport::waitForRecord(record()).fields.at("pid"));
  EXPECT_EQ(pids, (std::vector<int>{launched, launched}));
}

TEST_F(InstanceHookPoints, AProfileBroughtInIsCheckedByItsIncomingVersion) {
  sandbox.setText("LUMOSET_FAKE_VERSION", "120.0.6099.224");
  fs::create_directories(data() / "team" / "a");
  InstanceHooks hooks;
  hooks.incomingVersion = {[](Session&, const InstanceTarget&) { return std::optional<std::string>(); },
                           [](Session&, const InstanceTarget& target) {
                             return target.name == "a" ? std::optional<std::string>("121.0.1") : std::nullopt;
                           }};
  use(hooks);
  EXPECT_THAT(
      home.CheckProfileVersion("a"),
      IsAnswer(200, "success", R"({"profileVersion":"121.0.1","browserVersion":"120.0.6099.224","newer":true})"));
  EXPECT_THAT(home.StartInstance("a"),
              IsAnswer(1, kNewerProfile, R"({"profileVersion":"121.0.1","browserVersion":"120.0.6099.224"})"));
  EXPECT_FALSE(fs::exists(record()));
}

TEST_F(InstanceHookPoints, AnInstanceHeldElsewhereOnlyIsOneOfTheWorkspacesForTheBulkOperations) {
  EXPECT_THAT(home.StartInstances({"ghost"}),
              IsAnswer(200, "success", R"([{"name":"ghost","code":1,"msg":"实例不存在"}])"));
  InstanceHooks hooks;
  hooks.elsewhere = {[](Session&, const InstanceTarget& target) { return target.name == "ghost"; }};
  use(hooks);
  EXPECT_THAT(
      home.StartInstances({"ghost", "other"}),
      IsAnswer(200, "success",
               R"([{"name":"ghost","code":200,"msg":"success"},{"name":"other","code":1,"msg":"实例不存在"}])"));
  EXPECT_EQ(testsupport::waitForRecord(record()).argv.back(),
            "--user-data-dir=" + (data() / "team" / "ghost").string());
}

}  // namespace
}  // namespace lumoset
