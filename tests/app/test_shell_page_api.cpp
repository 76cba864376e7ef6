// The page's API modules written from a binding table: one module per service with a function
// per operation, and the list of operations for the page tests' fakes.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/generate/page_api.h"
#include "shell/bridge.h"

namespace lumoset::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Note {
  std::string text;
  bool done = false;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Note, text, done)

struct Notes {
  Dto Add(std::string name, Note note) { return success(name + note.text); }
  std::vector<Note> List() { return {}; }
};

struct Greeter {
  std::string Greet(std::string name) { return name; }
};

class PageApi : public ::testing::Test {
 protected:
  PageApi() : logger(LogLevel::Error, [](std::string_view) {}), bridge(logger, [](std::string) {}) {}
  Logger logger;
  Bridge bridge;
  Notes notes;
  Greeter greeter;
};

TEST_F(PageApi, WritesTheListOfOperationsAndOneModulePerService) {
  bridge.service("Greeter", greeter).bind("Greet", &Greeter::Greet, {"name"});
  bridge.service("Notes", notes).bind("Add", &Notes::Add, {"name", "note"}).bind("List", &Notes::List);
  const std::vector<GeneratedFile> files = pageApiFiles(bridge);
  std::vector<std::string> names;
  for (const GeneratedFile& file : files) names.push_back(file.name);
  ASSERT_THAT(names, ElementsAre("operations.js", "Greeter.js", "Notes.js"));

  const std::string header =
      "// Generated from the C++ binding table (src/app/bindings.cpp) by the build; do not edit.\n";
  EXPECT_EQ(files[0].content, header +
                                  "// The operations the shell binds, by service, each with its parameters' names.\n"
                                  "export const OPERATIONS = {\n"
                                  "  \"Greeter\": {\n"
                                  "    \"Greet\": [\n"
                                  "      \"name\"\n"
                                  "    ]\n"
                                  "  },\n"
                                  "  \"Notes\": {\n"
                                  "    \"Add\": [\n"
                                  "      \"name\",\n"
                                  "      \"note\"\n"
                                  "    ],\n"
                                  "    \"List\": []\n"
                                  "  }\n"
                                  "}\n");
  EXPECT_EQ(files[2].content,
            header +
                "// The operations of Notes, as window.lumoset.main.Notes offers them. The shell defines\n"
                "// window.lumoset before any page script runs; it is looked up at call time, so a missing\n"
                "// binding fails the call that needs it and nothing else. Each function passes on exactly\n"
                "// the arguments it is given.\n"
                "\n"
                "/**\n"
                " * The answer of an operation: code 200 and msg \"success\" when it succeeded.\n"
                " * @typedef {Object} Dto\n"
                " * @property {number} code\n"
                " * @property {string} msg\n"
                " * @property {*} data\n"
                " */\n"
                "\n"
                "/**\n"
                " * @typedef {Object} Note\n"
                " * @property {boolean} done\n"
                " * @property {string} text\n"
                " */\n"
                "\n"
                "const service = () => window.lumoset.main.Notes\n"
                "\n"
                "/**\n"
                " * @param {string} name\n"
                " * @param {Note} note\n"
                " * @returns {Promise<Dto>}\n"
                " */\n"
                "export function Add(name, note) {\n"
                "  return service().Add(...arguments)\n"
                "}\n"
                "\n"
                "/**\n"
                " * @returns {Promise<Array<Note>>}\n"
                " */\n"
                "export function List() {\n"
                "  return service().List(...arguments)\n"
                "}\n");
  EXPECT_THAT(files[1].content,
              HasSubstr("export function Greet(name) {\n  return service().Greet(...arguments)\n}\n"));
  EXPECT_THAT(files[1].content, ::testing::Not(HasSubstr("@typedef")));
}

TEST_F(PageApi, RefusesNamesThatAreNoJavaScriptIdentifiers) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"has-dash", "name"},
      {"9lives", "name"},
      {"Greet", "a b"},
      {"Greet", ""},
      {"Greet", "x;y"},
      // Words a module's function cannot take as a parameter's name.
      {"Greet", "arguments"},
      {"Greet", "eval"},
      {"Greet", "default"},
  };
  for (const auto& [operation, parameter] : cases) {
    SCOPED_TRACE(operation + "/" + parameter);
    Bridge table(logger, [](std::string) {});
    const std::string parameterName = parameter;
    const char* const names[] = {parameterName.c_str()};
    table.service("Greeter", greeter).bind(operation, &Greeter::Greet, names);
    EXPECT_THROW(pageApiFiles(table), PageApiError);
  }
  Bridge good(logger, [](std::string) {});
  good.service("Greeter", greeter).bind("Greet_2$", &Greeter::Greet, {"_name$1"});
  EXPECT_NO_THROW(pageApiFiles(good));
}

}  // namespace
}  // namespace lumoset::shell

namespace lumoset::shell {
namespace {

// The page compares an answer's msg with these constants, so each must be the answer's text
// byte for byte, whatever characters it holds, as a JavaScript string.
TEST(PageMessages, EachMessageIsAConstantHoldingItsExactText) {
  const NamedMessage messages[] = {
      {"NoTrash", "无法移到回收站"},
      {"Quoted", "say \"hi\" \\ 'there'\n"},
  };
  const GeneratedFile file = messagesModule(messages);
  EXPECT_EQ(file.name, "messages.js");
  EXPECT_THAT(file.content, HasSubstr("\nexport const NoTrash = \"无法移到回收站\"\n"));
  EXPECT_THAT(file.content, HasSubstr("\nexport const Quoted = \"say \\\"hi\\\" \\\\ 'there'\\n\"\n"));

  const NamedMessage bad[] = {{"no-trash", "x"}};
  EXPECT_THROW(messagesModule(bad), PageApiError);
}

// The page makes these texts of its own values: each function must answer the backend's text
// with the arguments where the parameters stood, the rest byte for byte.
TEST(PageMessages, EachTextIsAFunctionOfItsParametersMakingItsExactText) {
  const NamedText texts[] = {
      {"heldOn", {"host", "since"}, "正在 {host} 上使用（自 {since}，\"{host}\"）"},
      {"alone", {"pid"}, "{pid}"},
  };
  const GeneratedFile file = messagesModule({}, texts);
  EXPECT_THAT(file.content, HasSubstr("\nexport function heldOn(host, since) {\n"
                                      "  return \"正在 \" + String(host) + \" 上使用（自 \" + String(since) + "
                                      "\"，\\\"\" + String(host) + \"\\\"）\"\n}\n"));
  EXPECT_THAT(file.content, HasSubstr("\nexport function alone(pid) {\n  return String(pid)\n}\n"));

  const std::vector<NamedText> bad = {
      {"no-name", {"a"}, "{a}"},
      {"named", {"not-a-name"}, "{not-a-name}"},
      {"named", {"a", "unused"}, "{a} only"},
  };
  for (const NamedText& text : bad) {
    SCOPED_TRACE(std::string(text.name) + " " + text.text);
    EXPECT_THROW(messagesModule({}, std::span(&text, 1)), PageApiError);
  }
}

}  // namespace
}  // namespace lumoset::shell
