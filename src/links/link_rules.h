#pragma once
// The rules that choose which instance opens a link (store/link_rules_file.h), as the operations
// use them: the rule for a link, and how the rules follow an instance or workspace that is
// renamed or removed. A follow-up runs once its operation has done its work; rules it cannot
// mend are logged, and the operation answers as it would without them.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "service/dto.h"
#include "service/shell_context.h"
#include "service/targets.h"
#include "store/link_rules_file.h"

namespace lumoset {

struct Session;

// The first rule for the URL whose workspace and instance are there, in the data directory the
// service works in; none when no such rule matches. kDataDirUnusable when the data directory
// cannot be used, kLinkRulesUnreadable when the rules cannot be read (both logged).
Result<std::optional<LinkRule>, Dto> matchingRule(const Session& home, std::string_view url);

// Adds the rule after the others in the data directory the service works in; the rules that
// cannot be read or written are answered as SaveLinkRules answers them.
Result<void, Dto> addLinkRule(Context ctx, LinkRule rule);

// After the instance was renamed to newName: its rules name the new name.
void renameInstanceRules(Context ctx, const InstanceTarget& renamed, const std::string& newName);

// After the instance was removed: its rules go.
void dropInstanceRules(Context ctx, const InstanceTarget& removed);

// After the workspace was renamed to newName: the rules of its instances name the new name.
void renameWorkspaceRules(Context ctx, const WorkspaceTarget& renamed, const std::string& newName);

// After the workspace was removed: the rules of its instances go.
void dropWorkspaceRules(Context ctx, const WorkspaceTarget& removed);

}  // namespace lumoset
