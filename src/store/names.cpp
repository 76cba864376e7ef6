#include "store/names.h"

#include <cerrno>

#include "platform/paths.h"

namespace lumoset {

bool isValidName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (platform::isSeparator(c) || c == '\0') return false;
  }
  return platform::isPortableElement(name) && !isPartialName(name);
}

bool isPartialName(std::string_view name) {
  const std::size_t mark = name.rfind(kPartialMark);
  if (mark == std::string_view::npos) return false;
  const std::string_view tail = name.substr(mark + std::string_view(kPartialMark).size());
  return !tail.empty() && tail.find_first_not_of("0123456789-") == std::string_view::npos;
}

std::optional<std::string> childPath(std::string_view dir, std::string_view name) {
  if (!isValidName(name)) return std::nullopt;
  return platform::joinPath({dir, name});
}

bool isValidWorkspaceOrNone(std::string_view name) { return name.empty() || isValidName(name); }

std::optional<std::string> workspacePath(std::string_view dataDir, std::string_view workspace) {
  if (workspace.empty()) return platform::joinPath({dataDir});
  return childPath(dataDir, workspace);
}

Error invalidWorkspaceName(std::string_view name) {
  Error error;
  error.err = EINVAL;
  error.text = "invalid workspace name '" + std::string(name) + "'";
  return error;
}

}  // namespace lumoset
