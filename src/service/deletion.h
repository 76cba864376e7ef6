#pragma once
// Removing the directory of an instance or of a workspace: to the desktop's trash, where the
// user can restore it from, or for good. The one routine both kinds go through, each with the
// words it logs and answers with.
#include <optional>
#include <string>

#include "service/failure.h"
#include "service/shell_context.h"

namespace lumoset {

enum class Removal { ToTrash, ForGood };

// What one kind of directory logs and answers while it is removed.
struct RemovalWords {
  const char* trashing;  // logged, followed by the name, before the move to the trash
  const char* purging;   // logged so before the removal for good
  const char* trashed;   // logged so once moved to the trash
  const char* purged;    // logged so once removed for good
  Fault failed;          // the kind (and so the words) of a removal that failed
};

// One directory to remove: whose, how, and in which words.
struct RemovalOf {
  Removal how;
  const RemovalWords& words;
  const std::string& name;
  const std::string& dir;
};

// Logs the start of the removal, then removes the directory: to the trash, or for good never
// following a link out of it. The failure, logged, when it cannot: Fault::NoTrash where no
// trash can take it, else the words' failure, whose message for good names what was left.
std::optional<Failure> removeDirectory(Context ctx, const RemovalOf& removal);

// Logs that the removal is done.
void logRemoved(Context ctx, const RemovalOf& removal);

}  // namespace lumoset
