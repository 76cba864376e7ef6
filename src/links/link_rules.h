#pragma once
// The rules that choose which instance opens a link (store/link_rules_file.h), as the operations
// use them: listing and saving them all, the rule for a link, adding one, and how the rules
// follow an instance or workspace that is renamed or removed. A follow-up runs once its
// operation has done its work; rules it cannot mend are logged, and the operation answers as it
// would without them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/failure.h"
#include "service/session.h"
#include "service/shell_context.h"
#include "service/targets.h"
#include "store/link_rules_file.h"

namespace lumoset {

// One rule as the rules are listed: {"host","workspace","instance","exists"}, exists false when
// the workspace or the instance is gone.
struct ListedLinkRule {
  LinkRule rule;
  bool exists = false;
};

template <class Json>
void to_json(Json& out, const ListedLinkRule& listed) {
  out = Json(listed.rule);
  out["exists"] = listed.exists;
}

// The rules in their order, null when there are none.
struct LinkRuleList {
  std::vector<ListedLinkRule> rules;
};

template <class Json>
void to_json(Json& out, const LinkRuleList& list) {
  if (list.rules.empty()) {
    out = nullptr;
  } else {
    out = list.rules;
  }
}

// ListLinkRules: the rules of the data directory the session works in. kDataDirUnusable
// (logged) when the data directory cannot be used, kLinkRulesUnreadable (logged, the reason in
// the message) when the rules cannot be read.
Outcome<LinkRuleList> listLinkRules(const Session& session);

// SaveLinkRules: replaces them all, once every host and name is valid (kInvalidLinkHost with
// the host as data, kInvalidName); kLinkRulesUnreadable or kLinkRulesNotSaved (logged, the
// reason in the message) when the file cannot be read or written, which is then left as it is.
Outcome<void> saveLinkRules(Session& session, std::vector<LinkRule> rules);

// The first rule for the URL whose workspace and instance are there, in the data directory the
// session works in; none when no such rule matches. Fails as listLinkRules does.
Outcome<std::optional<LinkRule>> matchingRule(const Session& session, std::string_view url);

// Adds the rule after the others in the data directory the session works in; fails as
// saveLinkRules does.
Outcome<void> addLinkRule(const Session& session, LinkRule rule);

// After the instance was renamed to newName: its rules name the new name.
void renameInstanceRules(Context ctx, const InstanceTarget& renamed, const std::string& newName);

// After the instance was removed: its rules go.
void dropInstanceRules(Context ctx, const InstanceTarget& removed);

// After the workspace was renamed to newName: the rules of its instances name the new name.
void renameWorkspaceRules(Context ctx, const WorkspaceTarget& renamed, const std::string& newName);

// After the workspace was removed: the rules of its instances go.
void dropWorkspaceRules(Context ctx, const WorkspaceTarget& removed);

}  // namespace lumoset
