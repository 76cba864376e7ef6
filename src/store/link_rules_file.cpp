#include "store/link_rules_file.h"

#include <nlohmann/json.hpp>

#include "browser/link_host.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace lumoset {
namespace {

std::string rulesPath(const std::string& dir) { return platform::joinPath({dir, kLinkRulesFile}); }

Error decodeError(const std::string& path, const std::string& why) {
  return Error{0, "", path, "decode " + path + ": " + why};
}

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

Result<std::vector<LinkRule>> readFrom(const std::string& path) {
  if (!platform::exists(path)) return std::vector<LinkRule>{};
  const Result<std::string> content = platform::readFile(path);
  if (!content) return fail(content.error());
  // A file made empty by hand holds no rules.
  if (blank(*content)) return std::vector<LinkRule>{};
  std::vector<LinkRule> rules;
  try {
    const nlohmann::json root = nlohmann::json::parse(*content);
    if (!root.is_array()) return fail(decodeError(path, "not a list"));
    for (const nlohmann::json& entry : root) {
      if (!entry.is_object()) return fail(decodeError(path, "a rule is not an object"));
      rules.push_back(entry.get<LinkRule>());
    }
  } catch (const nlohmann::json::exception& e) {
    return fail(decodeError(path, e.what()));
  }
  return rules;
}

std::string encode(const std::vector<LinkRule>& rules) {
  nlohmann::ordered_json root = nlohmann::ordered_json::array();
  for (const LinkRule& rule : rules) root.push_back(rule);
  return root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

template <class Json>
void write(Json& out, const LinkRule& rule) {
  out = Json::object();
  out["host"] = rule.host;
  out["workspace"] = rule.workspace;
  out["instance"] = rule.instance;
}

void member(const nlohmann::json& in, const char* key, std::string& to) {
  if (const auto it = in.find(key); it != in.end() && !it->is_null()) {
    if (!it->is_string()) throw nlohmann::json::type_error::create(302, std::string(key) + " must be a text", &*it);
    to = it->get<std::string>();
  }
}

}  // namespace

void to_json(nlohmann::json& out, const LinkRule& rule) { write(out, rule); }
void to_json(nlohmann::ordered_json& out, const LinkRule& rule) { write(out, rule); }

void from_json(const nlohmann::json& in, LinkRule& rule) {
  if (!in.is_object()) throw nlohmann::json::type_error::create(302, "a rule must be an object", &in);
  rule = LinkRule{};
  member(in, "host", rule.host);
  member(in, "workspace", rule.workspace);
  member(in, "instance", rule.instance);
}

Result<std::vector<LinkRule>> readLinkRules(const std::string& dir) { return readFrom(rulesPath(dir)); }

Result<void, ErrorOf<LinkRulesFailure>> changeLinkRules(const std::string& dir,
                                                        const std::function<bool(std::vector<LinkRule>&)>& change) {
  const std::string path = rulesPath(dir);
  const Result<platform::ChangeLock> lock = platform::lockForChange(path);
  if (!lock) return fail(LinkRulesFailure::Unreadable, lock.error());
  Result<std::vector<LinkRule>> rules = readFrom(path);
  if (!rules) return fail(LinkRulesFailure::Unreadable, rules.error());
  if (!change(*rules)) return {};
  if (Result<void> written = platform::replaceFile(path, encode(*rules)); !written) {
    return fail(LinkRulesFailure::NotSaved, std::move(written).error());
  }
  return {};
}

std::optional<LinkRule> firstMatch(const std::vector<LinkRule>& rules, std::string_view url,
                                   const std::function<bool(const LinkRule&)>& usable) {
  const std::optional<HostKey> host = urlHost(url);
  if (!host) return std::nullopt;
  for (const LinkRule& rule : rules) {
    const std::optional<HostKey> ruleKey = ruleHost(rule.host);
    if (ruleKey && hostMatches(*ruleKey, *host) && (!usable || usable(rule))) return rule;
  }
  return std::nullopt;
}

}  // namespace lumoset
