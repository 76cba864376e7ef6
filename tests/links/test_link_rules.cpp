// The rules that choose which instance opens a link: how a link's host falls under a rule's,
// Punycode as RFC 3492 gives it, and the file that keeps the rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/punycode.h"
#include "browser/link_host.h"
#include "store/link_rules_file.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

using testsupport::readText;
using testsupport::writeText;
namespace fs = std::filesystem;

TEST(Punycode, EncodesTheSampleStringsOfRfc3492) {
  struct Case {
    const char* name;
    std::u32string input;
    const char* output;
  };
  const Case cases[] = {
      {"(B) Chinese (simplified)",
       {0x4ED6, 0x4EEC, 0x4E3A, 0x4EC0, 0x4E48, 0x4E0D, 0x8BF4, 0x4E2D, 0x6587},
       "ihqwcrb4cv8a8dqg056pqjye"},
      {"(C) Chinese (traditional)",
       {0x4ED6, 0x5011, 0x7232, 0x4EC0, 0x9EBD, 0x4E0D, 0x8AAA, 0x4E2D, 0x6587},
       "ihqwctvzc91f659drss3x8bo0yb"},
      {"(D) Czech",
       {0x0050, 0x0072, 0x006F, 0x010D, 0x0070, 0x0072, 0x006F, 0x0073, 0x0074, 0x011B, 0x006E,
        0x0065, 0x006D, 0x006C, 0x0075, 0x0076, 0x00ED, 0x010D, 0x0065, 0x0073, 0x006B, 0x0079},
       "Proprostnemluvesky-uyb24dma41a"},
      {"(L) 3<nen>B<gumi><kinpachi><sensei>",
       {0x0033, 0x5E74, 0x0042, 0x7D44, 0x91D1, 0x516B, 0x5148, 0x751F},
       "3B-ww4c5e180e575a65lsy2b"},
      {"(M) <amuro><namie>-with-SUPER-MONKEYS",
       {0x5B89, 0x5BA4, 0x5948, 0x7F8E, 0x6075, 0x002D, 0x0077, 0x0069, 0x0074, 0x0068, 0x002D, 0x0053,
        0x0055, 0x0050, 0x0045, 0x0052, 0x002D, 0x004D, 0x004F, 0x004E, 0x004B, 0x0045, 0x0059, 0x0053},
       "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
      {"(R) <sono><supiido><de>", {0x305D, 0x306E, 0x30B9, 0x30D4, 0x30FC, 0x30C9, 0x3067}, "d9juau41awczczp"},
      {"(S) -> $1.00 <-",
       {0x002D, 0x003E, 0x0020, 0x0024, 0x0031, 0x002E, 0x0030, 0x0030, 0x0020, 0x003C, 0x002D},
       "-> $1.00 <--"},
      {"例子", {0x4F8B, 0x5B50}, "fsqu00a"},
      {"测试", {0x6D4B, 0x8BD5}, "0zwm56d"},
      {"bücher", {'b', 0xFC, 'c', 'h', 'e', 'r'}, "bcher-kva"},
  };
  for (const Case& c : cases) EXPECT_EQ(punycode::encode(c.input), c.output) << c.name;
}

TEST(LinkHost, ALinkFallsUnderARuleForItsHostOrANameAboveIt) {
  struct Case {
    const char* rule;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"example.com", "https://example.com/", true},
      {"example.com", "http://a.b.example.com/path?q=1#top", true},
      {"example.com", "https://badexample.com/", false},
      {"example.com", "https://example.com.evil.org/", false},
      {"example.com", "https://example.org/", false},
      {"a.example.com", "https://example.com/", false},
      {"example.com", "https://example.com:8443/x", true},
      {"example.com", "https://user:secret@example.com/", true},
      {"example.com", "https://example.com@evil.org/", false},
      {"example.com", "https://evil.org\\@example.com/", false},
      {"example.com", "https://evil.org#@example.com", false},
      {"example.com", "https://evil.org/?@example.com", false},
      {"example.com", "HTTPS://WWW.EXAMPLE.COM/", true},
      {"Example.COM", "https://www.example.com/", true},
      {"example.com", "https://example.com./", true},
      {"example.com.", "https://www.example.com/", true},
      {"example.com", "https://ex%61mple.com/", true},
      {"*.example.com", "https://example.com/", true},
      {"*.example.com", "https://x.example.com/", true},
      {"*.example.com", "https://notexample.com/", false},
      {"例子.测试", "https://xn--fsqu00a.xn--0zwm56d/", true},
      {"xn--fsqu00a.xn--0zwm56d", "https://例子.测试/", true},
      {"例子.测试", "https://www.例子。测试/", true},
      {"*.例子.测试", "http://a.xn--fsqu00a.xn--0zwm56d/", true},
      {"例子.测试", "https://例子.测试.evil.org/", false},
      {"bücher.de", "https://xn--bcher-kva.de/", true},
      {"BÜCHER.de", "https://xn--bcher-kva.de/", true},
      {"bücher.de", "https://BÜCHER.DE/", true},
      {"ПРИМЕР.РФ", "https://xn--e1afmkfd.xn--p1ai/", true},
      {"127.0.0.1", "http://127.0.0.1:8080/", true},
      {"127.0.0.1", "http://127.1/", true},
      {"127.0.0.1", "http://0x7f.0.0.1/", true},
      {"127.0.0.1", "http://127.0.0.2/", false},
      {"2.3.4", "http://1.2.3.4/", false},
      {"::1", "http://[::1]:8080/", true},
      {"[2001:db8::1]", "http://[2001:DB8:0:0:0:0:0:1]/", true},
      {"2001:db8::1", "http://[2001:db8::2]/", false},
      {"::ffff:7f00:1", "http://[::ffff:127.0.0.1]/", true},
      {"example.com", "ftp://example.com/", false},
      {"example.com", "file:///example.com", false},
      {"example.com", "example.com", false},
      {"example.com", "//example.com/", false},
      {"example.com", "javascript:alert(1)//example.com", false},
      {"example.com", "https:///", false},
  };
  for (const Case& c : cases) {
    const std::optional<HostKey> rule = ruleHost(c.rule);
    ASSERT_TRUE(rule) << c.rule;
    const std::optional<HostKey> url = urlHost(c.url);
    EXPECT_EQ(url && hostMatches(*rule, *url), c.matches) << c.rule << " / " << c.url;
  }
}

TEST(LinkHost, ARuleHostIsANameAWildcardNameOrAnAddress) {
  for (const char* valid : {"example.com", "*.example.com", "EXAMPLE.com.", "a-b.c", "例子.测试", "localhost",
                            "127.0.0.1", "[::1]", "2001:db8::1"}) {
    EXPECT_TRUE(ruleHost(valid)) << valid;
  }
  for (const char* invalid : {"", "*", "*.", ".example.com", "example..com", "exa mple.com", " example.com",
                              "http://example.com", "example.com/path", "example.com:80", "a_b.com", "ex%61mple.com",
                              "*.127.0.0.1", "999.1.1.1", "[::1", "1::2::3", "*.*.example.com", "a.*.example.com"}) {
    EXPECT_FALSE(ruleHost(invalid)) << invalid;
  }
  // A label holds at most 63 characters, in its ASCII form.
  EXPECT_TRUE(ruleHost(std::string(63, 'a') + ".com"));
  EXPECT_FALSE(ruleHost(std::string(64, 'a') + ".com"));
  EXPECT_FALSE(ruleHost(std::string(55, 'a') + "例子.com")) << "the Punycode form is longer than a label";
  std::string longLabel;
  for (int i = 0; i < 64; ++i) longLabel += "例";
  EXPECT_FALSE(ruleHost(longLabel + ".com"));
  EXPECT_FALSE(urlHost("https://" + longLabel + ".com/"));
  EXPECT_TRUE(urlHost("https://" + longLabel.substr(0, 3 * 20) + ".com/"));
}

TEST(LinkRules, TheFirstMatchingUsableRuleInTheListsOrderWins) {
  const std::vector<LinkRule> rules = {
      {"not a host", "w", "bad"},       {"mail.example.com", "team", "mail"}, {"example.com", "team", "a"},
      {"www.example.com", "team", "b"}, {"example.com", "other", "c"},
  };
  EXPECT_EQ(firstMatch(rules, "https://www.example.com/"), rules[2]);
  EXPECT_EQ(firstMatch(rules, "https://mail.example.com/inbox"), rules[1]);
  EXPECT_EQ(firstMatch(rules, "https://example.org/"), std::nullopt);
  EXPECT_EQ(firstMatch(rules, "mailto:someone@example.com"), std::nullopt);
  // A rule the caller cannot use (its instance is gone) is passed over for the next.
  const auto withoutA = [](const LinkRule& rule) { return rule.instance != "a"; };
  EXPECT_EQ(firstMatch(rules, "https://www.example.com/", withoutA), rules[3]);
  EXPECT_EQ(firstMatch(rules, "https://example.com/", withoutA), rules[4]);
}

class LinkRulesFile : public testsupport::SandboxTest {
 protected:
  LinkRulesFile() { fs::create_directories(work()); }
  std::string dir() const { return testsupport::u8string(work()); }
  fs::path file() const { return work() / "links.json"; }
  static std::function<bool(std::vector<LinkRule>&)> setTo(std::vector<LinkRule> rules) {
    return [rules](std::vector<LinkRule>& file) {
      file = rules;
      return true;
    };
  }
};

TEST_F(LinkRulesFile, RulesComeBackInTheirOrder) {
  const Result<std::vector<LinkRule>> none = readLinkRules(dir());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // Nothing changed, nothing written.
  ASSERT_TRUE(changeLinkRules(dir(), [](std::vector<LinkRule>&) { return false; }));
  EXPECT_FALSE(fs::exists(file()));

  const std::vector<LinkRule> rules = {
      {"zeta.example", "团队", "b"}, {"*.例子.测试", "team", "a \"quoted\""}, {"alpha.example", "team", "a"}};
  ASSERT_TRUE(changeLinkRules(dir(), setTo(rules)));
  const Result<std::vector<LinkRule>> back = readLinkRules(dir());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, rules);
  const nlohmann::json written = nlohmann::json::parse(readText(file()));
  ASSERT_TRUE(written.is_array());
  EXPECT_EQ(written[0], (nlohmann::json{{"host", "zeta.example"}, {"workspace", "团队"}, {"instance", "b"}}));
  EXPECT_FALSE(fs::exists(work() / "conf.json")) << "the rules' file is one of its own";

  // One changed through the lock; the others keep their places.
  ASSERT_TRUE(changeLinkRules(dir(), [](std::vector<LinkRule>& file) {
    file[1].instance = "c";
    return true;
  }));
  EXPECT_EQ(readLinkRules(dir())->at(1), (LinkRule{"*.例子.测试", "team", "c"}));
  EXPECT_EQ(readLinkRules(dir())->at(2), rules[2]);
}

TEST_F(LinkRulesFile, AFileThatCannotBeReadIsAFailureAndNeverReplaced) {
  for (const std::string broken :
       {R"([{"host":"example.com","workspace":"team","instance":"a"})", R"({"host":"example.com"})", R"([1])",
        R"([{"host":7,"workspace":"team","instance":"a"}])"}) {
    writeText(file(), broken);
    EXPECT_FALSE(readLinkRules(dir())) << broken;
    bool called = false;
    const auto changed = changeLinkRules(dir(), [&](std::vector<LinkRule>& rules) {
      called = true;
      rules.clear();
      return true;
    });
    ASSERT_FALSE(changed) << broken;
    EXPECT_EQ(changed.error().kind, LinkRulesFailure::Unreadable);
    EXPECT_FALSE(called) << broken;
    EXPECT_EQ(readText(file()), broken);
  }
  // Members it does not know are left aside, a file emptied by hand holds no rules.
  writeText(file(), R"([{"host":"example.com","workspace":"team","instance":"a","note":"x"}])");
  EXPECT_EQ(*readLinkRules(dir()), (std::vector<LinkRule>{{"example.com", "team", "a"}}));
  writeText(file(), "\n");
  EXPECT_TRUE(readLinkRules(dir())->empty());
}

}  // namespace
}  // namespace lumoset
