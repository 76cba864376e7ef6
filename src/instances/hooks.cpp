/*
 * Runs the hook lists of a session at each step of an instance's or workspace's life. Lists that
 * may refuse stop at the first refusal, lists that follow a finished change run to their end, and
 * the lookups stop at the first part with an answer. Only renaming and starting undo anything
 * after a refusal: renaming asks the agreed parts back, starting tells them pid 0. A successful
 * askStarting hands its caller the callbacks, which stay pending until launched is called.
 */
#include "instances/hooks.h"

#include <utility>

#include "service/shell_context.h"
#include "store/names.h"

namespace lumoset {
namespace {

// Parts that agreed before a refusal hear nothing of it here, so this suits only hooks that need
// no undoing.
template <class Parts, class... Args>
Outcome<void> askEach(const Parts& parts, Session& session, const Args&... args) {
  for (const auto& part : parts) {
    if (Outcome<void> asked = part(session, args...); !asked) return asked;
  }
  return {};
}

template <class Parts, class... Args>
void tellEach(const Parts& parts, Session& session, const Args&... args) {
  for (const auto& part : parts) part(session, args...);
}

// The instance as it is once renamed to newName.
InstanceTarget renamedTo(const InstanceTarget& target, const std::string& newName) {
  InstanceTarget renamed = target;
  renamed.name = newName;
  // Dereferenced without a test, so newName must be one that childPath accepts; renameInstance
  // checks it with isValidNewName first.
  renamed.profileDir = *childPath(target.workspace.dir, newName);
  return renamed;
}

}  // namespace

const InstanceHooks& hooksOf(const Session& session) {
  // Static because a reference to it is returned and must outlive the call.
  static const InstanceHooks none{};
  return session.hooks ? *session.hooks : none;
}

Outcome<void> askAdding(Session& session, const InstanceTarget& target) {
  return askEach(hooksOf(session).adding, session, target);
}

Outcome<void> askRenaming(Session& session, const InstanceTarget& target, const std::string& newName) {
  const auto& parts = hooksOf(session).renaming;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Outcome<void> asked = parts[i](session, target, newName);
    if (asked) continue;
    // The parts that agreed put their part back.
    const InstanceTarget renamed = renamedTo(target, newName);
    // Goes back from the part before the refusing one: if parts[2] refuses, parts[1] and then
    // parts[0] are asked back, and if parts[0] refuses, none is. A failed undo is logged and the
    // others are still asked, while the caller gets the first refusal.
    for (std::size_t back = i; back-- > 0;) {
      if (const Outcome<void> undone = parts[back](session, renamed, target.name); !undone) {
        LogError(session.ctx, "实例未能改回: " + newName + " -> " + target.name + ": " + undone.error().message);
      }
    }
    return asked;
  }
  return {};
}

void tellRenamed(Session& session, const InstanceTarget& target, const std::string& newName) {
  tellEach(hooksOf(session).renamed, session, target, newName);
}

Outcome<void> askDeleting(Session& session, const InstanceTarget& target) {
  return askEach(hooksOf(session).deleting, session, target);
}

void tellDeleted(Session& session, const InstanceTarget& target) {
  tellEach(hooksOf(session).deleted, session, target);
}

void StartParts::launched(int pid) const {
  for (const InstanceHooks::AfterLaunch& part : after) part(pid);
}

Outcome<StartParts> askStarting(Session& session, const InstanceTarget& target) {
  StartParts parts;
  for (const auto& part : hooksOf(session).starting) {
    Outcome<InstanceHooks::AfterLaunch> asked = part(session, target);
    if (!asked) {
      // The refusing part is not yet in the list, so only those before it are told.
      parts.launched(0);
      return fail(std::move(asked).error());
    }
    parts.after.push_back(std::move(asked).value());
  }
  return parts;
}

std::optional<std::string> incomingVersion(Session& session, const InstanceTarget& target) {
  for (const auto& part : hooksOf(session).incomingVersion) {
    if (std::optional<std::string> version = part(session, target)) return version;
  }
  return std::nullopt;
}

bool heldElsewhere(Session& session, const InstanceTarget& target) {
  for (const auto& part : hooksOf(session).elsewhere) {
    if (part(session, target)) return true;
  }
  return false;
}

void tellWorkspaceRenamed(Session& session, const WorkspaceTarget& target, const std::string& newName) {
  tellEach(hooksOf(session).workspaceRenamed, session, target, newName);
}

void tellWorkspaceDeleted(Session& session, const WorkspaceTarget& target) {
  tellEach(hooksOf(session).workspaceDeleted, session, target);
}

}  // namespace lumoset
