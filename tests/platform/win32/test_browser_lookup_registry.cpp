// Windows: the default browser's look-up in the registry, against keys the test writes
// (under Wine into the run's own prefix) and removes again: the user's choice of .html, then
// the command of its Progid, with every message, console line and error value.
#include <gtest/gtest.h>

#include <sstream>

#include "browser/default_browser.h"
#include "platform/browser_lookup.h"
#include "service/failure.h"
#include "support/registry.h"
#include "workspaces/browser_choice.h"

namespace lumoset {
namespace {

const std::string kUserChoiceKey =
    R"(Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.html\\UserChoice)";

class RegistryLookup : public ::testing::Test {
 protected:
  Dto find() {
    console_.str("");
    auto lookup = platform::makeBrowserLookup();
    return answerOf(lookUpDefaultBrowser(*lookup, console_));
  }
  std::string console() const { return console_.str(); }
  std::string id() const { return registry_.progId(); }

  testsupport::RegistryDefaultBrowser registry_;
  std::ostringstream console_;
};

TEST_F(RegistryLookup, AnswersTheFirstTokenOfTheRegisteredCommand) {
  registry_.choose();
  registry_.registerCommand(R"("C:\Program Files\工作 Browser\browser.exe" --single-argument "%1" x)");
  EXPECT_EQ(toJson(find()), R"({"code":200,"msg":"success","data":"C:\\Program Files\\工作 Browser\\browser.exe"})");
  EXPECT_EQ(console(), "获取注册表值成功, Progid -> {} " + id() +
                           "\n"
                           "读取注册表成功: 默认浏览器命令: \"C:\\Program Files\\工作 Browser\\browser.exe\" "
                           "--single-argument \"%1\" x\n"
                           "命令解析结果: {} [C:\\Program Files\\工作 Browser\\browser.exe --single-argument %1 x]\n");
}

TEST_F(RegistryLookup, AnExpandableCommandIsTakenAsStored) {
  registry_.choose();
  registry_.registerCommand(R"(%ProgramFiles%\b.exe -osint -url "%1")", REG_EXPAND_SZ);
  EXPECT_EQ(toJson(find()), R"({"code":200,"msg":"success","data":"%ProgramFiles%\\b.exe"})");
}

TEST_F(RegistryLookup, AMissingUserChoiceNamesItsKeyAndPrintsNothing) {
  EXPECT_EQ(toJson(find()), R"({"code":1,"msg":"无法打开注册表项: )" + kUserChoiceKey + R"(","data":2})");
  EXPECT_EQ(console(), "");
}

TEST_F(RegistryLookup, AProgidThatIsMissingOrNoTextCannotBeRead) {
  registry_.chooseWithoutProgid();
  EXPECT_EQ(toJson(find()), R"({"code":1,"msg":"无法获取注册表值: ","data":2})");
  registry_.chooseANumber();
  EXPECT_EQ(toJson(find()), R"({"code":1,"msg":"无法获取注册表值: ","data":{}})");
  EXPECT_EQ(console(), "");
}

TEST_F(RegistryLookup, AProgidWithoutCommandNamesTheCommandsKey) {
  registry_.choose();
  EXPECT_EQ(toJson(find()), R"({"code":1,"msg":"无法打开注册表项: )" + id() + R"(\\shell\\open\\command","data":2})");
  EXPECT_EQ(console(), "获取注册表值成功, Progid -> {} " + id() + "\n");
}

TEST_F(RegistryLookup, ACommandKeyWithoutATextValueCannotBeRead) {
  registry_.choose();
  registry_.registerCommandKeyOnly();
  EXPECT_EQ(toJson(find()), R"({"code":1,"msg":"无法读取注册表值: ","data":2})");
  registry_.registerNumber();
  EXPECT_EQ(toJson(find()), R"({"code":1,"msg":"无法读取注册表值: ","data":{}})");
  EXPECT_EQ(console(), "获取注册表值成功, Progid -> {} " + id() + "\n");
}

TEST_F(RegistryLookup, ACommandWithoutTokenHasNoProgram) {
  registry_.choose();
  for (const std::string& command : {std::string(), std::string(R"( "" " )")}) {
    SCOPED_TRACE(command);
    registry_.registerCommand(command);
    EXPECT_EQ(toJson(find()), R"({"code":1,"msg":"默认浏览器命令为空","data":null})");
    EXPECT_EQ(console(), "获取注册表值成功, Progid -> {} " + id() + "\n读取注册表成功: 默认浏览器命令: " + command +
                             "\n命令解析结果: {} []\n");
  }
}

TEST_F(RegistryLookup, TheStoredTextEndsAtItsFirstNul) {
  registry_.choose();
  registry_.registerCommand(std::string("C:\\b.exe\0--hidden", 17));
  EXPECT_EQ(toJson(find()), R"({"code":200,"msg":"success","data":"C:\\b.exe"})");
}

}  // namespace
}  // namespace lumoset
