// The encoding of answers: the exact JSON bytes of the envelope {"code":..,"msg":..,"data":..}
// with every kind of data, how texts in them are escaped, and the order of the members of the
// records the operations answer. The other operation tests check what an answer means
// (support/answers.h); the bytes the page receives are checked here.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/automation.h"
#include "browser/launch_settings.h"
#include "home/home_event.h"
#include "instances/instance_status.h"
#include "service/dto.h"
#include "support/operations.h"

namespace lumoset {
namespace {

TEST(AnswerEncoding, WritesCodeMsgDataInOrderWithEveryKindOfData) {
  // Empty data differs by kind: a list of strings without elements is null, just like no data,
  // while an empty text stays "" and an empty object stays {}. Errors differ too: a SystemError is
  // its bare number, but a MessageError is {}, so its text ("not found", "cancelled") does not
  // reach the page. A LookupError carries either of them under Err.
  const std::pair<Dto, std::string> cases[] = {
      {success(), R"({"code":200,"msg":"success","data":null})"},
      {success(std::string()), R"({"code":200,"msg":"success","data":""})"},
      {success(std::vector<std::string>{}), R"({"code":200,"msg":"success","data":null})"},
      {success(std::vector<std::string>{"Alpha", "a&b"}),
       R"({"code":200,"msg":"success","data":["Alpha","a\u0026b"]})"},
      {success(WorkspaceConf{"C:\\Apps\\msedge.exe", "edge", "team"}),
       R"({"code":200,"msg":"success","data":{"browserPath":"C:\\Apps\\msedge.exe","browserType":"edge","workspace":"team"}})"},
      {failure("创建实例失败", PathError{"mkdir", "D:\\tool\\data\\team\\a", 5}),
       R"({"code":1,"msg":"创建实例失败","data":{"Op":"mkdir","Path":"D:\\tool\\data\\team\\a","Err":5}})"},
      {failure("启动浏览器失败", LookupError{"/opt/b<r>", SystemError{2}}),
       R"({"code":1,"msg":"启动浏览器失败","data":{"Name":"/opt/b\u003cr\u003e","Err":2}})"},
      {failure("启动浏览器失败", LookupError{"b", MessageError{"not found"}}),
       R"({"code":1,"msg":"启动浏览器失败","data":{"Name":"b","Err":{}}})"},
      {failure("无法打开注册表项: x", SystemError{-2}), R"({"code":1,"msg":"无法打开注册表项: x","data":-2})"},
      {failure("选择文件失败", MessageError{"cancelled"}), R"({"code":1,"msg":"选择文件失败","data":{}})"},
      {failure("目录已存在"), R"({"code":1,"msg":"目录已存在","data":null})"},
      {failure("a\"b\n"), R"({"code":1,"msg":"a\"b\n","data":null})"},
      {success(JsonData{}), R"({"code":200,"msg":"success","data":null})"},
      {success(jsonData(nlohmann::ordered_json::object())), R"({"code":200,"msg":"success","data":{}})"},
  };
  // A mismatch does not end the loop, so one run shows every row that differs; the two texts gtest
  // prints are enough to tell which row it was.
  for (const auto& [dto, expected] : cases) {
    EXPECT_EQ(toJson(dto), expected);
  }
}

TEST(AnswerEncoding, AppendValueWritesTheValueAlone) {
  // The text already in out shows that appendValue adds at the end and clears nothing.
  std::string out = "=";
  appendValue(out, PathError{"fork/exec", "/x", 13});
  EXPECT_EQ(out, R"(={"Op":"fork/exec","Path":"/x","Err":13})");
}

// Names and paths come from the disk and the user: every text of an answer, wherever it stands,
// is escaped the same way, so the page can put it into HTML and script text as it is.
TEST(AnswerEncoding, EveryTextIsEscapedTheSameWay) {
  // One text with a character for each rule: the three HTML ones, the quote and backslash, control
  // bytes, a byte that is never valid in UTF-8 (0xff), the line separator U+2028 (e2 80 a8) and
  // plain Chinese. A \x escape swallows every hex digit after it, so each must be followed by a
  // backslash or a character that is no hex digit; an "a" put after \x01 would change the byte.
  const std::string text = "a&b<c>\"\\\x01\t\n\xff\xe2\x80\xa8工作";
  const std::string escaped = R"(a\u0026b\u003cc\u003e\"\\\u0001\t\n\ufffd\u2028工作)";
  // The raw literals are cut where the escaped text goes in. In :")" the first quote opens the
  // JSON string and the )" after it ends the literal; the next one starts with the quote that
  // closes the JSON string. The last row takes the way through jsonData, whose library leaves &, <
  // and > alone when it writes JSON, so their escaping has to come from our side.
  const std::pair<Dto, std::string> cases[] = {
      {failure(text), R"({"code":1,"msg":")" + escaped + R"(","data":null})"},
      {success(text), R"({"code":200,"msg":"success","data":")" + escaped + R"("})"},
      {success(std::vector<std::string>{text, "x"}),
       R"({"code":200,"msg":"success","data":[")" + escaped + R"(","x"]})"},
      {success(WorkspaceConf{text, "", ""}),
       R"({"code":200,"msg":"success","data":{"browserPath":")" + escaped + R"(","browserType":"","workspace":""}})"},
      {failure("x", PathError{"open", text, 2}),
       R"({"code":1,"msg":"x","data":{"Op":"open","Path":")" + escaped + R"(","Err":2}})"},
      {failure("x", LookupError{text, SystemError{2}}),
       R"({"code":1,"msg":"x","data":{"Name":")" + escaped + R"(","Err":2}})"},
      {success(jsonData(nlohmann::ordered_json{{"remark", "&<>"}})),
       R"({"code":200,"msg":"success","data":{"remark":"\u0026\u003c\u003e"}})"},
  };
  for (const auto& [dto, expected] : cases) {
    EXPECT_EQ(toJson(dto), expected);
  }
}

// The records of the operations keep their members in the order the page knows them.
TEST(AnswerEncoding, RecordsKeepTheirMembersInTheirOrder) {
  // Members that come and go: heldBy is written only where a status was given one, and a given 0
  // is still written. An unchanged StatusChanges has null for its list, yet LaunchSettings without
  // start pages has [], not null. The host of a DebugAddress is not a member of its own.
  const std::pair<Dto, std::string> cases[] = {
      {success(jsonData(
           LaunchSettings{"备注", {"https://a.example/", "file:///tmp/w.html"}, "http://p:1", "--x \"y\"", true})),
       R"({"code":200,"msg":"success","data":{"remark":"备注","startUrls":["https://a.example/","file:///tmp/w.html"],)"
       R"("proxy":"http://p:1","args":"--x \"y\"","automation":true}})"},
      {success(jsonData(LaunchSettings{})),
       R"({"code":200,"msg":"success","data":{"remark":"","startUrls":[],"proxy":"","args":"","automation":false}})"},
      {success(jsonData(std::vector<InstanceStatus>{{"a", true, 31594}, {"b", false, 0}})),
       R"({"code":200,"msg":"success","data":[{"name":"a","running":true,"pid":31594},{"name":"b","running":false,"pid":0}]})"},
      {success(jsonData(std::vector<InstanceStatus>{{"a", false, 0, 4242}, {"b", false, 0, 0}})),
       R"({"code":200,"msg":"success","data":[{"name":"a","running":false,"pid":0,"heldBy":4242},)"
       R"({"name":"b","running":false,"pid":0,"heldBy":0}]})"},
      {success(jsonData(StatusChanges{7, true, {{"a", false, 0}}, 3})),
       R"({"code":200,"msg":"success","data":{"version":7,"changed":true,"list":[{"name":"a","running":false,"pid":0}],)"
       R"("listVersion":3}})"},
      {success(jsonData(StatusChanges{7, false, {}, 3})),
       R"({"code":200,"msg":"success","data":{"version":7,"changed":false,"list":null,"listVersion":3}})"},
      {success(jsonData(DebugAddress{"127.0.0.1", 9222, "ws://127.0.0.1:9222/devtools/browser/x"})),
       R"({"code":200,"msg":"success","data":{"port":9222,"webSocketDebuggerUrl":"ws://127.0.0.1:9222/devtools/browser/x"}})"},
  };
  for (const auto& [dto, expected] : cases) {
    EXPECT_EQ(toJson(dto), expected);
  }
}

// What only the operations put together: a workspace's launch settings (no remark) and the
// remarks by instance name.
class OperationsEncoding : public testsupport::Operations {};

TEST_F(OperationsEncoding, SettingsAnswersKeepTheirMembersInTheirOrder) {
  workspace("team", "{}");
  testsupport::writeText(data() / "team" / "b" / "Preferences", "{}");
  testsupport::writeText(data() / "team" / "a" / "Preferences", "{}");
  // The calls below name no workspace, so the current one has to be set before them.
  setCurrent("team");
  ASSERT_EQ(home.SaveWorkspaceSettings(LaunchSettings{"", {"https://w.example/"}, "socks5://q:2", "--w", true}).Code,
            200);
  // b is saved before a, and its folder was made first as well, yet the remarks below list a
  // first: their order is not that of saving.
  ASSERT_EQ(home.SaveInstanceSettings("b", {"note <b>", {}, "", "", false}).Code, 200);
  ASSERT_EQ(home.SaveInstanceSettings("a", {"note a", {}, "", "", false}).Code, 200);
  // parallelStarts is not among the settings saved above; 4 is what the answer gives when nobody
  // has set it.
  EXPECT_EQ(toJson(home.LoadWorkspaceSettings()),
            R"({"code":200,"msg":"success","data":{"startUrls":["https://w.example/"],"proxy":"socks5://q:2",)"
            R"("args":"--w","automation":true,"parallelStarts":4}})");
  EXPECT_EQ(toJson(home.ListInstanceRemarks()),
            R"({"code":200,"msg":"success","data":{"a":"note a","b":"note \u003cb\u003e"}})");
}

TEST_F(OperationsEncoding, LinkRulesAreListedInTheirOrderWithTheirMembersInTheirs) {
  workspace("team", "{}");
  testsupport::writeText(data() / "team" / "a" / "Preferences", "{}");
  // A sorted list would put "*" before "zeta", so this order shows that the rules come back as
  // they were saved. The second rule names an instance without a folder and is still accepted.
  ASSERT_EQ(home.SaveLinkRules({{"zeta.example", "team", "a"}, {"*.例子.测试", "team", "&gone"}}).Code, 200);
  // exists is not part of a saved rule. It is true for a, whose folder was made above, and false
  // for the missing instance, whose rule stays in the list.
  EXPECT_EQ(toJson(home.ListLinkRules()),
            R"({"code":200,"msg":"success","data":[{"host":"zeta.example","workspace":"team","instance":"a",)"
            R"("exists":true},{"host":"*.例子.测试","workspace":"team","instance":"\u0026gone","exists":false}]})");
}

}  // namespace
}  // namespace lumoset
