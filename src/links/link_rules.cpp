// The rules that choose which instance opens a link: listing and saving them, the rule for a
// link, and how they follow a renamed or removed instance or workspace.
#include "links/link_rules.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/link_host.h"
#include "platform/directories.h"
#include "platform/paths.h"
#include "service/answers.h"
#include "store/data_dir.h"
#include "store/names.h"

namespace lumoset {
namespace {

// Logged when the rules cannot follow their instance or workspace.
constexpr char kRulesNotFollowed[] = "更新链接规则失败";

// The data directory and the directory that holds conf.json and links.json.
struct RulesHome {
  std::string dataDir;
  std::string dir;
};

Outcome<RulesHome> rulesHome(Context ctx) {
  Result<std::string> dataDir = GetDataDir();
  if (!dataDir) return fail(cannotDo(ctx, Fault::DataDirUnusable, dataDir.error()));
  std::string dir = platform::directoryPart(*dataDir);
  return RulesHome{std::move(dataDir).value(), std::move(dir)};
}

// Whether the rule's workspace and instance are there.
bool instanceExists(const std::string& dataDir, const LinkRule& rule) {
  if (!isValidName(rule.workspace)) return false;
  const std::optional<std::string> workspaceDir = childPath(dataDir, rule.workspace);
  if (!workspaceDir || !platform::isDirectory(*workspaceDir)) return false;
  const std::optional<std::string> profileDir = childPath(*workspaceDir, rule.instance);
  return profileDir && platform::isDirectory(*profileDir);
}

Failure rulesFailure(Context ctx, const ErrorOf<LinkRulesFailure>& failed) {
  const Fault kind =
      failed.kind == LinkRulesFailure::Unreadable ? Fault::LinkRulesUnreadable : Fault::LinkRulesNotSaved;
  // The reason goes into the message: a file the user has to mend by hand is named there.
  return cannotDo(ctx, kind, failed.error, Reason::InMessage);
}

// Lets edit change the rules of the data directory's home; logs what fails.
void follow(Context ctx, const std::string& dataDir, const std::function<bool(std::vector<LinkRule>&)>& edit) {
  const auto changed = changeLinkRules(platform::directoryPart(dataDir), edit);
  if (!changed) logFailure(ctx, kRulesNotFollowed, changed.error().error);
}

// Changes every rule that answers true to which through change; answers whether one did.
bool each(std::vector<LinkRule>& rules, const std::function<bool(const LinkRule&)>& which,
          const std::function<void(LinkRule&)>& change) {
  bool changed = false;
  for (LinkRule& rule : rules) {
    if (!which(rule)) continue;
    change(rule);
    changed = true;
  }
  return changed;
}

bool dropWhere(std::vector<LinkRule>& rules, const std::function<bool(const LinkRule&)>& which) {
  return std::erase_if(rules, which) > 0;
}

}  // namespace

Outcome<LinkRuleList> listLinkRules(const Session& session) {
  const Outcome<RulesHome> home = rulesHome(session.ctx);
  if (!home) return fail(home.error());
  const Result<std::vector<LinkRule>> rules = readLinkRules(home->dir);
  if (!rules) return fail(rulesFailure(session.ctx, {LinkRulesFailure::Unreadable, rules.error()}));
  LinkRuleList list;
  for (const LinkRule& rule : *rules) list.rules.push_back({rule, instanceExists(home->dataDir, rule)});
  return list;
}

Outcome<void> saveLinkRules(Session& session, std::vector<LinkRule> rules) {
  for (const LinkRule& rule : rules) {
    if (!ruleHost(rule.host)) return refuse(Fault::InvalidLinkHost, Value(rule.host));
    if (!isValidName(rule.workspace) || !isValidName(rule.instance)) return refuse(Fault::InvalidName);
  }
  const Outcome<RulesHome> home = rulesHome(session.ctx);
  if (!home) return fail(home.error());
  const auto saved = changeLinkRules(home->dir, [&](std::vector<LinkRule>& file) {
    file = std::move(rules);
    return true;
  });
  if (!saved) return fail(rulesFailure(session.ctx, saved.error()));
  return {};
}

Outcome<std::optional<LinkRule>> matchingRule(const Session& session, std::string_view url) {
  const Outcome<RulesHome> at = rulesHome(session.ctx);
  if (!at) return fail(at.error());
  const Result<std::vector<LinkRule>> rules = readLinkRules(at->dir);
  if (!rules) return fail(rulesFailure(session.ctx, {LinkRulesFailure::Unreadable, rules.error()}));
  return firstMatch(*rules, url, [&](const LinkRule& rule) { return instanceExists(at->dataDir, rule); });
}

Outcome<void> addLinkRule(const Session& session, LinkRule rule) {
  const Outcome<RulesHome> at = rulesHome(session.ctx);
  if (!at) return fail(at.error());
  const auto added = changeLinkRules(at->dir, [&](std::vector<LinkRule>& rules) {
    rules.push_back(std::move(rule));
    return true;
  });
  if (!added) return fail(rulesFailure(session.ctx, added.error()));
  return {};
}

// A rule always names a workspace: the instances of none chosen have no rules.

void renameInstanceRules(Context ctx, const InstanceTarget& renamed, const std::string& newName) {
  if (renamed.workspace.name.empty()) return;
  follow(ctx, renamed.workspace.dataDir, [&](std::vector<LinkRule>& rules) {
    return each(
        rules,
        [&](const LinkRule& rule) { return rule.workspace == renamed.workspace.name && rule.instance == renamed.name; },
        [&](LinkRule& rule) { rule.instance = newName; });
  });
}

void dropInstanceRules(Context ctx, const InstanceTarget& removed) {
  if (removed.workspace.name.empty()) return;
  follow(ctx, removed.workspace.dataDir, [&](std::vector<LinkRule>& rules) {
    return dropWhere(rules, [&](const LinkRule& rule) {
      return rule.workspace == removed.workspace.name && rule.instance == removed.name;
    });
  });
}

void renameWorkspaceRules(Context ctx, const WorkspaceTarget& renamed, const std::string& newName) {
  follow(ctx, renamed.dataDir, [&](std::vector<LinkRule>& rules) {
    return each(
        rules, [&](const LinkRule& rule) { return rule.workspace == renamed.name; },
        [&](LinkRule& rule) { rule.workspace = newName; });
  });
}

void dropWorkspaceRules(Context ctx, const WorkspaceTarget& removed) {
  follow(ctx, removed.dataDir, [&](std::vector<LinkRule>& rules) {
    return dropWhere(rules, [&](const LinkRule& rule) { return rule.workspace == removed.name; });
  });
}

}  // namespace lumoset
