// The rules that choose which instance opens a link, through the operations: saved and listed
// beside conf.json, checked before they are saved, the rule for a link, and rules that follow
// their instance or workspace when it is renamed or removed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "links/link_rules.h"
#include "support/answers.h"
#include "support/operations.h"

namespace lumoset {
namespace {

using ::testing::StartsWith;
using testsupport::IsAnswer;
using testsupport::readText;
using testsupport::writeText;
namespace fs = std::filesystem;

// Runs the link-rule operations against a real directory tree and checks both what they answer and
// what they leave in links.json. The fixture makes workspaces team, with instances a and b, and
// other, with instance a, then makes team current, which is the workspace that instance operations
// given a bare name work in. Tests save rules, change an instance or workspace, then compare the
// file as parsed by saved() with the expected triples. listed() goes through the operation instead
// and adds whether the instance is there.
class LinkRuleOperations : public testsupport::Operations {
 protected:
  LinkRuleOperations() {
    for (const char* name : {"team", "other"}) {
      workspace(name, std::string(R"({"browserPath":"","browserType":"chrome","workspace":")") + name + "\"}");
    }
    // An instance counts as there when its directory is. None is made for team/gone, so a rule may
    // name it and is listed with exists false.
    for (const char* profile : {"team/a", "team/b", "other/a"}) fs::create_directories(data() / profile);
    setCurrent("team");
  }

  fs::path file() const { return work() / "links.json"; }
  nlohmann::json listed() { return testsupport::answerData(home.ListLinkRules()); }
  // The rules' file as host/workspace/instance triples.
  std::vector<LinkRule> saved() {
    std::vector<LinkRule> out;
    // Reads the file without going through the operations, so a fault in listing can't hide one in
    // saving. A missing or malformed file makes parse throw, which fails the test.
    for (const nlohmann::json& rule : nlohmann::json::parse(readText(file()))) out.push_back(rule.get<LinkRule>());
    return out;
  }
  static nlohmann::json row(const char* host, const char* workspace, const char* instance, bool exists) {
    return {{"host", host}, {"workspace", workspace}, {"instance", instance}, {"exists", exists}};
  }

  // One host of each accepted shape: a plain name, a wildcard, a name outside ASCII and an IP
  // address. The last names an instance that has no directory, which saving accepts.
  const std::vector<LinkRule> rules_ = {
      {"mail.example.com", "team", "a"},
      {"*.example.com", "team", "b"},
      {"例子.测试", "other", "a"},
      {"127.0.0.1", "team", "gone"},
  };
};

TEST_F(LinkRuleOperations, RulesAreSavedBesideConfJsonAndListedWithWhetherTheirInstanceIsThere) {
  // Kept to show at the end that saving and listing rules leave conf.json unchanged byte for byte.
  const std::string conf = readText(work() / "conf.json");
  EXPECT_THAT(home.ListLinkRules(), IsAnswer(200, "success", "null"));
  EXPECT_FALSE(fs::exists(file())) << "listing wrote the file";

  ASSERT_THAT(home.SaveLinkRules(rules_), IsAnswer(200, "success", "null"));
  EXPECT_EQ(saved(), rules_);
  EXPECT_EQ(listed(),
            nlohmann::json::array({row("mail.example.com", "team", "a", true), row("*.example.com", "team", "b", true),
                                   row("例子.测试", "other", "a", true), row("127.0.0.1", "team", "gone", false)}));
  // A workspace gone by hand takes its rules' instances with it.
  fs::remove_all(data() / "other");
  // No save comes between the two listings, so exists is worked out at listing time and not
  // stored: the same rule goes from true to false.
  EXPECT_EQ(listed()[2], row("例子.测试", "other", "a", false));
  EXPECT_EQ(readText(work() / "conf.json"), conf);

  // Saving none leaves an empty list, listed as none.
  ASSERT_THAT(home.SaveLinkRules({}), IsAnswer(200, "success", "null"));
  EXPECT_THAT(home.ListLinkRules(), IsAnswer(200, "success", "null"));
}

TEST_F(LinkRuleOperations, ARuleWithABadHostOrNameIsRefusedAndNothingIsSaved) {
  ASSERT_THAT(home.SaveLinkRules(rules_), IsAnswer(200, "success", "null"));
  const std::string before = readText(file());
  struct Case {
    LinkRule rule;
    const char* msg;
  };
  // The bad rule comes last, after four good ones, so a save that wrote rules as it checked them
  // would change the file. The first four cases break the host (empty, a blank, a full URL, a
  // port), the others a name, where ".." and "a/b" would lead to another folder.
  for (const Case& c :
       {Case{{"", "team", "a"}, "规则的网站不合法"}, Case{{"exa mple.com", "team", "a"}, "规则的网站不合法"},
        Case{{"https://example.com/", "team", "a"}, "规则的网站不合法"},
        Case{{"example.com:443", "team", "a"}, "规则的网站不合法"}, Case{{"example.com", "", "a"}, "名称不合法"},
        Case{{"example.com", "team", ""}, "名称不合法"}, Case{{"example.com", "..", "a"}, "名称不合法"},
        Case{{"example.com", "team", "a/b"}, "名称不合法"}}) {
    std::vector<LinkRule> rules = rules_;
    rules.push_back(c.rule);
    const Dto answer = home.SaveLinkRules(rules);
    EXPECT_EQ(answer.Code, 1) << c.rule.host << " " << c.rule.workspace << " " << c.rule.instance;
    EXPECT_EQ(answer.Msg, c.msg) << c.rule.host;
  }
  // The answer's data is the refused host, so the caller can show which rule was wrong.
  EXPECT_THAT(home.SaveLinkRules({{"bad host", "team", "a"}}), IsAnswer(1, "规则的网站不合法", R"("bad host")"));
  // Nine refused saves later the file still holds the first four rules.
  EXPECT_EQ(readText(file()), before);
}

TEST_F(LinkRuleOperations, ARulesFileThatCannotBeReadIsReportedAndNeverReplaced) {
  // The closing bracket of the array is missing, so the text doesn't parse although its one rule
  // is complete.
  const std::string broken = R"([{"host":"example.com","workspace":"team","instance":"a"})";
  writeText(file(), broken);
  const Dto listedAnswer = home.ListLinkRules();
  EXPECT_EQ(listedAnswer.Code, 1);
  EXPECT_THAT(listedAnswer.Msg, StartsWith("读取链接规则失败: "));
  // These rules are valid. The save fails because of the file already there, which overwriting
  // would lose.
  EXPECT_EQ(home.SaveLinkRules(rules_).Code, 1);
  // An unreadable file makes the result itself false, unlike a link without a rule, which is a
  // success holding nullopt.
  EXPECT_FALSE(matchingRule(home, "https://example.com/"));
  // The instance is renamed all the same; the rules' failure is logged.
  EXPECT_THAT(home.RenameInstance("a", "c"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(readText(file()), broken);
  EXPECT_THAT(errorLines(), ::testing::Contains(StartsWith("更新链接规则失败: ")));
}

TEST_F(LinkRuleOperations, TheRuleForALinkIsTheFirstWhoseInstanceIsThere) {
  ASSERT_THAT(home.SaveLinkRules({{"example.com", "team", "gone"},
                                  {"example.com", "nowhere", "a"},
                                  {"www.example.com", "other", "a"},
                                  {"example.com", "team", "b"}}),
              IsAnswer(200, "success", "null"));
  // Peels two layers: the outer result says whether the rules could be read, the inner optional
  // whether one matched. A failed read is reported here, since the nullopt returned for it would
  // otherwise pass for no match.
  const auto rule = [&](const char* url) -> std::optional<LinkRule> {
    auto found = matchingRule(home, url);
    EXPECT_TRUE(found) << url;
    return found ? *found : std::nullopt;
  };
  // The match is in other although team is current: the lookup isn't limited to the current
  // workspace.
  EXPECT_EQ(rule("https://www.example.com/"), (LinkRule{"www.example.com", "other", "a"}));
  // Rule 1 matches but team/gone has no directory, rule 2 names a workspace that doesn't exist,
  // rule 3 has another host, so rule 4 is taken.
  EXPECT_EQ(rule("https://example.com/"), (LinkRule{"example.com", "team", "b"}));
  EXPECT_EQ(rule("https://example.org/"), std::nullopt);
  fs::create_directories(data() / "team" / "gone");
  // With its directory made, rule 1 wins by its place in the list, with no new save.
  EXPECT_EQ(rule("https://example.com/"), (LinkRule{"example.com", "team", "gone"}));
}

TEST_F(LinkRuleOperations, RulesFollowTheirInstanceWhenItIsRenamedOrRemoved) {
  // Two instances are called a, in different workspaces, and two rules point to team/b, so a
  // change has to match the workspace and instance together and reach every such rule.
  ASSERT_THAT(home.SaveLinkRules({{"a.example", "team", "a"},
                                  {"b.example", "team", "b"},
                                  {"other-a.example", "other", "a"},
                                  {"b2.example", "team", "b"}}),
              IsAnswer(200, "success", "null"));
  ASSERT_THAT(home.RenameInstance("a", "c"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(saved(), (std::vector<LinkRule>{{"a.example", "team", "c"},
                                            {"b.example", "team", "b"},
                                            {"other-a.example", "other", "a"},
                                            {"b2.example", "team", "b"}}));
  ASSERT_THAT(home.DeleteInstance("b"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(saved(), (std::vector<LinkRule>{{"a.example", "team", "c"}, {"other-a.example", "other", "a"}}));
  // The rule is found under c, the name the earlier rename wrote into it.
  ASSERT_THAT(home.PurgeInstance("c"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(saved(), (std::vector<LinkRule>{{"other-a.example", "other", "a"}}));
  // A refused rename changes no rule.
  fs::create_directories(data() / "other" / "b");
  // RenameInstance works in the current workspace, so other must be current for its a to be the
  // one meant. The directory b made above takes the new name.
  setCurrent("other");
  EXPECT_EQ(home.RenameInstance("a", "b").Code, 1);
  EXPECT_EQ(saved(), (std::vector<LinkRule>{{"other-a.example", "other", "a"}}));
}

TEST_F(LinkRuleOperations, RulesFollowTheirWorkspaceWhenItIsRenamedOrRemoved) {
  // The name teams begins with team but is another workspace, so its rule must outlive the removal
  // of team. It also shows that a rule may name a workspace that doesn't exist.
  ASSERT_THAT(home.SaveLinkRules({{"a.example", "team", "a"},
                                  {"other-a.example", "other", "a"},
                                  {"b.example", "team", "b"},
                                  {"teams.example", "teams", "a"}}),
              IsAnswer(200, "success", "null"));
  const std::string conf = readText(work() / "conf.json");
  ASSERT_THAT(home.RenameWorkspace("other", "其他"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(saved(), (std::vector<LinkRule>{{"a.example", "team", "a"},
                                            {"other-a.example", "其他", "a"},
                                            {"b.example", "team", "b"},
                                            {"teams.example", "teams", "a"}}));
  // True under the new name, so the workspace's directory moved along with the rule.
  EXPECT_EQ(listed()[1], row("other-a.example", "其他", "a", true));
  EXPECT_EQ(readText(work() / "conf.json"), conf) << "conf.json changed for a workspace that is not current";
  ASSERT_THAT(home.DeleteWorkspace("team"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(saved(), (std::vector<LinkRule>{{"other-a.example", "其他", "a"}, {"teams.example", "teams", "a"}}));
  ASSERT_THAT(home.PurgeWorkspace("其他"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(saved(), (std::vector<LinkRule>{{"teams.example", "teams", "a"}}));
}

}  // namespace
}  // namespace lumoset
