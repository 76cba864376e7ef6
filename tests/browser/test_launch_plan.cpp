// The plan of a browser's start: the arguments after the program for each family, with the
// instance's settings or for a link handed over, the profile's files that go first and are
// written, where standard error goes, and the programs that get no profile; the preferences
// file as a start leaves it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "browser/launch_plan.h"

namespace lumoset {
namespace {

using Args = std::vector<std::string>;

// The file names matter, not only the paths: the refusal table below pairs each of these two with
// the other family's type and expects TypeDisagreesWithPath, while /opt/wrapper.sh, which names
// neither browser, is accepted.
constexpr char kChrome[] = "/opt/browsers/google-chrome";
constexpr char kFirefox[] = "/opt/browsers/firefox";
// The expected argument lists spell this path out again, so a change here has to be made in each
// row as well.
constexpr char kProfile[] = "/data/team/a";

struct PlanCase {
  const char* name;
  LaunchInput input;
  Args arguments;
  Args staleFiles;
  // An empty string is not the same as none: it stands for preferences that are planned with no
  // proxy in them, as in FirefoxWithAutomationAndNoProxy.
  std::optional<std::string> prefsProxy;  // none: no preferences file written
  // True in the rows that carry settings, false in the two that only hand a link over, where the
  // plan must name no error log.
  bool keepsErrors;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlanCase; without it a failing case would be printed as raw bytes.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class LaunchPlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(LaunchPlans, GiveTheWholeStartOfTheBrowser) {
  const PlanCase& c = GetParam();
  const Result<LaunchPlan, ProfileRefusal> plan = planLaunch(c.input);
  // Fatal, because the lines below read through plan, which holds no value after a refusal.
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(plan->program, c.input.program);
  EXPECT_EQ(plan->arguments, c.arguments);
  EXPECT_EQ(plan->staleFiles, c.staleFiles);
  // Also fatal: once both sides agree, the branch below can dereference prefsProxy whenever the
  // plan has preferences.
  ASSERT_EQ(plan->prefs.has_value(), c.prefsProxy.has_value());
  if (plan->prefs) {
    EXPECT_EQ(plan->prefs->file, "user.js");
    EXPECT_EQ(plan->prefs->proxy, *c.prefsProxy);
  }
  if (c.keepsErrors) {
    EXPECT_EQ(plan->errorLog, browserErrorLogPath(kProfile));
  } else {
    EXPECT_FALSE(plan->errorLog.has_value());
  }
}

// The members are remark, start pages, proxy, extra arguments and automation, in that order. The
// remark "note" turns up in no expected argument list.
const LaunchSettings kEverything{"note", {"https://a.example/"}, "http://10.0.0.1:3128", "--lang=de", true};

// Every row begins with the profile's arguments. With everything set, Chromium then gets
// automation, extra arguments, proxy and start page. A link replaces the start pages: the edge row
// configures a.example and b.example and expects only link.example. Port 0 lets the browser choose
// a port and write it to DevToolsActivePort, so an older file would tell of a port no longer in
// use; hence it is listed as stale. Firefox gets no proxy argument, its proxy goes into the
// preferences.
INSTANTIATE_TEST_SUITE_P(
    Plans, LaunchPlans,
    ::testing::Values(
        PlanCase{"ChromiumWithEverySetting",
                 {kChrome, "chrome", kProfile, kEverything, std::nullopt},
                 {"--user-data-dir=/data/team/a", "--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1",
                  "--lang=de", "--proxy-server=http://10.0.0.1:3128", "https://a.example/"},
                 {"DevToolsActivePort"},
                 std::nullopt,
                 true},
        PlanCase{
            "ChromiumWithALinkInPlaceOfTheStartPages",
            {kChrome, "edge", kProfile, LaunchSettings{"", {"https://a.example/", "https://b.example/"}, "", "", false},
             "https://link.example/"},
            {"--user-data-dir=/data/team/a", "https://link.example/"},
            {},
            std::nullopt,
            true},
        PlanCase{"FirefoxTakesItsProxyFromUserJs",
                 {kFirefox, "firefox", kProfile,
                  LaunchSettings{"", {"https://a.example/"}, "socks5://[::1]:1080", "", false}, std::nullopt},
                 {"--profile", "/data/team/a", "https://a.example/"},
                 {},
                 "socks5://[::1]:1080",
                 true},
        PlanCase{"FirefoxWithAutomationAndNoProxy",
                 {kFirefox, "firefox", kProfile, LaunchSettings{"", {}, "", "", true}, std::nullopt},
                 {"--profile", "/data/team/a", "--remote-debugging-port=0"},
                 {"WebDriverBiDiServer.json"},
                 "",
                 true},
        PlanCase{"ALinkHandedToTheRunningBrowserAlone",
                 {kChrome, "chrome", kProfile, std::nullopt, "https://link.example/"},
                 {"--user-data-dir=/data/team/a", "https://link.example/"},
                 {},
                 std::nullopt,
                 false},
        PlanCase{"FirefoxHandedALinkWritesNothing",
                 {kFirefox, "firefox", kProfile, std::nullopt, "https://link.example/"},
                 {"--profile", "/data/team/a", "https://link.example/"},
                 {},
                 std::nullopt,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// Each pair is asked for twice, through profileRefusal alone and through planLaunch, and both must
// give the same answer. An unknown type is reported as UnsupportedType even where the path names a
// known browser, as chrome with "safari" shows.
TEST(LaunchPlan, AProgramThatGetsNoProfileIsRefusedAndAskedSoBeforehand) {
  struct Case {
    const char* program;
    const char* type;
    std::optional<ProfileRefusal> refusal;
  } cases[] = {
      {kChrome, "chrome", std::nullopt},
      {"/opt/wrapper.sh", "firefox", std::nullopt},
      {kChrome, "safari", ProfileRefusal::UnsupportedType},
      {kChrome, "", ProfileRefusal::UnsupportedType},
      {kFirefox, "chrome", ProfileRefusal::TypeDisagreesWithPath},
      {kChrome, "firefox", ProfileRefusal::TypeDisagreesWithPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.type);
    EXPECT_EQ(profileRefusal(c.program, c.type), c.refusal);
    // Without settings the plan hands a link over, with them it is a full start; the refusal must
    // not depend on which.
    for (const std::optional<LaunchSettings>& settings :
         {std::optional<LaunchSettings>{}, std::optional(kEverything)}) {
      const Result<LaunchPlan, ProfileRefusal> plan =
          planLaunch({c.program, c.type, kProfile, settings, "https://link.example/"});
      // Fatal, so that a refused plan is compared with c.refusal only when the case has one.
      ASSERT_EQ(plan.ok(), !c.refusal.has_value());
      if (!plan) {
        EXPECT_EQ(plan.error(), *c.refusal);
      }
    }
  }
}

// over() takes the file's present text and returns the text to write, or nothing when the file can
// stay. With no proxy, a foreign file is left alone, but one holding a proxy block is rewritten
// once to setBack, and setBack itself needs no further write.
TEST(LaunchPlan, ThePreferencesFileChangesOnlyWhereAProxyIsOrWasSet) {
  const ProfilePrefs none{"user.js", ""};
  const ProfilePrefs proxy{"user.js", "http://10.0.0.1:3128"};
  const std::string foreign = "user_pref(\"browser.startup.page\", 3);\n";
  // The expected texts come from firefoxUserJs itself, so this test settles when a write happens,
  // not what the block contains.
  const std::string withProxy = firefoxUserJs(foreign, proxy.proxy);
  const std::string setBack = firefoxUserJs(withProxy, "");
  struct Case {
    const char* name;
    // A reference to one of the two locals above, which must therefore outlive the table.
    const ProfilePrefs& prefs;
    std::optional<std::string> current;
    std::optional<std::string> written;  // none: left as it is
  } cases[] = {
      {"no file and no proxy", none, std::nullopt, std::nullopt},
      {"another's file and no proxy", none, foreign, std::nullopt},
      {"no file and a proxy", proxy, std::nullopt, firefoxUserJs("", proxy.proxy)},
      {"another's file and a proxy", proxy, foreign, withProxy},
      {"the same proxy again", proxy, withProxy, std::nullopt},
      {"a proxy taken away", none, withProxy, setBack},
      {"one taken away before", none, setBack, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.prefs.over(c.current), c.written);
  }
}

}  // namespace
}  // namespace lumoset
