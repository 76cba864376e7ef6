// The data home on a freedesktop.org desktop: the XDG base directory rules, $XDG_DATA_HOME or
// ~/.local/share, and $XDG_CONFIG_HOME; no folders of Windows programs.
#include <string>

#include "platform/data_home.h"
#include "platform/posix/user_home.h"

namespace lumoset::platform {
namespace {

// $XDG_DATA_HOME, or $HOME/.local/share when it is unset, empty or not absolute.
Result<std::string> userDataHome() {
  if (std::string dataHome = posix::absoluteVariable("XDG_DATA_HOME"); !dataHome.empty()) return dataHome;
  const Result<std::string> home =
      posix::userHome("cannot find the home directory: neither XDG_DATA_HOME nor HOME is an absolute path");
  if (!home) return home;
  return (*home == "/" ? "" : *home) + "/.local/share";
}

}  // namespace

Result<std::string> dataHomeDirectory() {
  Result<std::string> base = userDataHome();
  if (!base) return base;
  return *base + "/lumoset";
}

Result<std::string> applicationsDirectory() {
  Result<std::string> base = userDataHome();
  if (!base) return base;
  return *base + "/applications";
}

std::string configHomeVariable() { return posix::absoluteVariable("XDG_CONFIG_HOME"); }

Result<AppDataFolders> appDataFolders() { return AppDataFolders{}; }

}  // namespace lumoset::platform
