// The table of browser families: each row holds together, so that a family added as one row
// is started, recognised as running, copied and driven like the others. What each family's
// values are is checked where they are used (test_browser_state, test_automation,
// test_launch_settings, test_profile_files); here, what a row's parts must agree on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "browser/automation.h"
#include "browser/browser_family.h"
#include "browser/browser_state.h"
#include "browser/browser_type.h"
#include "browser/launch_command.h"
#include "browser/launch_settings.h"
#include "browser/profile_files.h"

namespace lumoset {
namespace {

using ::testing::StartsWith;

TEST(BrowserFamilies, EachTypeBelongsToTheOneFamilyThatListsIt) {
  ASSERT_FALSE(browserFamilies().empty());
  for (const BrowserFamily& family : browserFamilies()) {
    EXPECT_FALSE(family.name.empty());
    EXPECT_FALSE(family.types.empty()) << family.name;
    for (const std::string_view type : family.types) EXPECT_EQ(&familyOf(type), &family) << type;
  }
  EXPECT_EQ(familyOf("safari").name, "");
  EXPECT_EQ(familyOf("").name, "");
}

TEST(BrowserFamilies, EveryProgramNameGivesATypeOfAFamily) {
  for (const auto names : {windowsBrowserSuffixes(), linuxBrowserPrograms()}) {
    for (const BrowserName& name : names) EXPECT_NE(familyOf(name.type).name, "") << name.name << " " << name.type;
  }
}

// The profile a start gives is the one the running state reads back from the browser's
// arguments (or its instance would never show as running, nor be stopped), and the extra
// arguments may not name one of their own.
TEST(BrowserFamilies, TheProfileAStartGivesIsReadBackAndRefusedInTheExtraArguments) {
  const std::string dir = "/data/w/a";
  for (const BrowserFamily& family : browserFamilies()) {
    for (const std::string_view type : family.types) {
      const Result<std::vector<std::string>, ProfileRefusal> given = profileArguments("", type, dir);
      ASSERT_TRUE(given.ok()) << type;
      std::vector<std::string> process{"browser"};
      process.insert(process.end(), given->begin(), given->end());
      EXPECT_EQ(profileNamedBy(process), dir) << type;

      LaunchSettings settings;
      for (const std::string& argument : *given) settings.args += (settings.args.empty() ? "" : " ") + argument;
      const std::optional<std::string> refused = checkSettings(settings);
      ASSERT_TRUE(refused.has_value()) << settings.args;
      EXPECT_THAT(*refused, StartsWith("启动参数不能指定配置文件目录")) << settings.args;
    }
  }
}

// A lock is watched for (a browser taking or letting go of the profile shows at once), read
// by the family's own reader, and never copied (it would claim the copy for a process of
// another time or machine).
TEST(BrowserFamilies, EachLockIsReadWatchedAndLeftOutOfACopy) {
  for (const BrowserFamily& family : browserFamilies()) {
    ASSERT_FALSE(family.lockLink.empty()) << family.name;
    EXPECT_NE(family.parseLockLink, nullptr) << family.name;
    for (const std::string_view lock : {family.lockLink, family.recordLock}) {
      if (lock.empty()) continue;
      EXPECT_TRUE(isProfileLock(lock)) << lock;
      for (const std::string_view type : family.types) EXPECT_TRUE(leftOutOfProfileCopy(type, lock)) << lock;
    }
  }
}

// A family that opens a port writes it into a file that is then read, and the browser is
// known by its arguments to have opened it.
TEST(BrowserFamilies, AutomationIsWholeWhereAFamilyOffersIt) {
  for (const BrowserFamily& family : browserFamilies()) {
    if (family.automationArguments.empty()) continue;
    EXPECT_FALSE(family.portFile.empty()) << family.name;
    EXPECT_NE(family.parsePortFile, nullptr) << family.name;
    for (const std::string_view type : family.types) {
      std::vector<std::string> process{"browser"};
      const std::vector<std::string> opened = automationArguments(type);
      process.insert(process.end(), opened.begin(), opened.end());
      EXPECT_TRUE(startedWithAutomation(process)) << type;
    }
  }
}

TEST(BrowserFamilies, EachRecordsTheVersionThatLastWroteItsProfile) {
  for (const BrowserFamily& family : browserFamilies()) EXPECT_FALSE(family.versionFile.empty()) << family.name;
}

}  // namespace
}  // namespace lumoset
