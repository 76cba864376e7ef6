#include "app/generate/page_api.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "browser/browser_family.h"
#include "browser/browser_type.h"

namespace lumoset::shell {
namespace {

constexpr std::string_view kHeader =
    "// Generated from the C++ binding table (src/app/bindings.cpp) by the build; do not edit.\n";

// Words a parameter of a function in a module (strict code) cannot be named.
constexpr std::string_view kReservedWords[] = {
    "arguments", "await",      "break",     "case",   "catch",    "class",  "const",      "continue",
    "debugger",  "default",    "delete",    "do",     "else",     "enum",   "eval",       "export",
    "extends",   "false",      "finally",   "for",    "function", "if",     "implements", "import",
    "in",        "instanceof", "interface", "let",    "new",      "null",   "package",    "private",
    "protected", "public",     "return",    "static", "super",    "switch", "this",       "throw",
    "true",      "try",        "typeof",    "var",    "void",     "while",  "with",       "yield",
};

bool isIdentifier(std::string_view name) {
  if (name.empty()) return false;
  if (std::find(std::begin(kReservedWords), std::end(kReservedWords), name) != std::end(kReservedWords)) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

void requireIdentifier(std::string_view what, std::string_view name) {
  if (!isIdentifier(name)) {
    throw PageApiError(std::string(what) + " '" + std::string(name) + "' is not a JavaScript identifier");
  }
}

std::string jsString(std::string_view text) { return nlohmann::json(std::string(text)).dump(-1, ' ', false); }

// A function of the text's parameters that answers the text with each {<parameter>} replaced by
// the argument's text form, as a template literal would write it.
std::string textFunction(const NamedText& text) {
  requireIdentifier("the text", text.name);
  std::string parameters;
  std::vector<bool> used(text.parameters.size(), false);
  for (std::size_t i = 0; i < text.parameters.size(); ++i) {
    requireIdentifier("the parameter", text.parameters[i]);
    if (i > 0) parameters += ", ";
    parameters += text.parameters[i];
  }
  std::vector<std::string> pieces;
  std::string literal;
  for (std::size_t pos = 0; pos < text.text.size();) {
    std::size_t found = text.parameters.size();
    for (std::size_t i = 0; i < text.parameters.size(); ++i) {
      const std::string_view name = text.parameters[i];
      const std::string_view rest = std::string_view(text.text).substr(pos);
      if (rest.size() > name.size() + 1 && rest.front() == '{' && rest.substr(1, name.size()) == name &&
          rest[name.size() + 1] == '}') {
        found = i;
      }
    }
    if (found == text.parameters.size()) {
      literal += text.text[pos++];
      continue;
    }
    if (!literal.empty()) pieces.push_back(jsString(literal));
    literal.clear();
    pieces.push_back("String(" + std::string(text.parameters[found]) + ")");
    used[found] = true;
    pos += text.parameters[found].size() + 2;
  }
  if (!literal.empty() || pieces.empty()) pieces.push_back(jsString(literal));
  for (std::size_t i = 0; i < used.size(); ++i) {
    if (!used[i]) {
      throw PageApiError("the text '" + std::string(text.name) + "' does not hold its parameter '" +
                         std::string(text.parameters[i]) + "'");
    }
  }
  std::string body;
  for (const std::string& piece : pieces) body += (body.empty() ? "" : " + ") + piece;
  return "export function " + std::string(text.name) + "(" + parameters + ") {\n  return " + body + "\n}\n";
}

std::string serviceModule(const Bridge& bridge, const std::string& service) {
  std::string out(kHeader);
  out += "// The operations of " + service + ", as window.lumoset.main." + service +
         " offers them. The shell defines\n"
         "// window.lumoset before any page script runs; it is looked up at call time, so a missing\n"
         "// binding fails the call that needs it and nothing else. Each function passes on exactly\n"
         "// the arguments it is given.\n";
  std::vector<std::string> typedefs;
  for (const OperationInfo& op : bridge.operations()) {
    if (op.service != service) continue;
    for (const std::string& name : op.typedefs) {
      if (std::find(typedefs.begin(), typedefs.end(), name) == typedefs.end()) typedefs.push_back(name);
    }
  }
  for (const std::string& name : typedefs) out += "\n" + bridge.types().at(name);
  out += "\nconst service = () => window.lumoset.main." + service + "\n";
  for (const OperationInfo& op : bridge.operations()) {
    if (op.service != service) continue;
    requireIdentifier("the operation", op.operation);
    out += "\n/**\n";
    std::string parameters;
    for (std::size_t i = 0; i < op.parameters.size(); ++i) {
      requireIdentifier("the parameter", op.parameters[i]);
      out += " * @param {" + op.parameterTypes[i] + "} " + op.parameters[i] + "\n";
      if (i > 0) parameters += ", ";
      parameters += op.parameters[i];
    }
    out += " * @returns {Promise<" + op.resultType + ">}\n */\n";
    out += "export function " + op.operation + "(" + parameters + ") {\n";
    out += "  return service()." + op.operation + "(...arguments)\n}\n";
  }
  return out;
}

}  // namespace

std::vector<GeneratedFile> pageApiFiles(const Bridge& bridge) {
  std::vector<GeneratedFile> files;
  nlohmann::ordered_json table = nlohmann::ordered_json::object();
  for (const std::string& service : bridge.services()) {
    requireIdentifier("the service", service);
    table[service] = nlohmann::ordered_json::object();
    files.push_back({service + ".js", serviceModule(bridge, service)});
  }
  for (const OperationInfo& op : bridge.operations()) table[op.service][op.operation] = op.parameters;

  std::string operations(kHeader);
  operations +=
      "// The operations the shell binds, by service, each with its parameters' names.\n"
      "export const OPERATIONS = ";
  operations += table.dump(2);
  operations += "\n";
  files.insert(files.begin(), {"operations.js", std::move(operations)});
  return files;
}

GeneratedFile messagesModule(std::span<const NamedMessage> messages, std::span<const NamedText> texts) {
  std::string out =
      "// Generated from the C++ answers' messages (src/service/answers.h) by the build; do not edit.\n"
      "// The answers' messages the page tells apart, exactly as the backend writes them.\n";
  for (const NamedMessage& message : messages) {
    requireIdentifier("the message", message.name);
    out += "export const " + std::string(message.name) + " = " + jsString(message.text) + "\n";
  }
  if (!texts.empty()) out += "// The texts the page makes of values, each exactly as the backend makes it.\n";
  for (const NamedText& text : texts) out += textFunction(text);
  return {"messages.js", std::move(out)};
}

GeneratedFile browserNamesModule() {
  const auto list = [](std::span<const BrowserName> names) {
    nlohmann::json out = nlohmann::json::array();
    for (const BrowserName& name : names) out.push_back({std::string(name.name), std::string(name.type)});
    return out.dump();
  };
  nlohmann::json families = nlohmann::json::object();
  for (const BrowserFamily& family : browserFamilies()) {
    for (const std::string_view type : family.types) families[std::string(type)] = family.name;
  }
  std::string out =
      "// Generated from the browser names (src/browser/browser_type.cpp) by the build; do not edit.\n"
      "// The names a browser type comes from, [name, type] in the order they are tried, and each\n"
      "// type's family of options.\n";
  out += "export const windowsSuffixes = " + list(windowsBrowserSuffixes()) + "\n";
  out += "export const linuxPrograms = " + list(linuxBrowserPrograms()) + "\n";
  out += "export const families = " + families.dump() + "\n";
  return {"browserNames.js", std::move(out)};
}

}  // namespace lumoset::shell
