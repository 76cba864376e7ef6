#include "service/session.h"

#include "store/conf.h"
#include "store/names.h"

namespace lumoset {

std::optional<std::string> lastWorkspace() {
  std::string current = appConfCopy().LastWorkspace;
  if (!isValidWorkspaceOrNone(current)) return std::nullopt;
  return current;
}

std::optional<std::string> Session::currentWorkspace() const {
  if (!workspace) return lastWorkspace();
  if (!isValidWorkspaceOrNone(*workspace)) return std::nullopt;
  return workspace;
}

}  // namespace lumoset
