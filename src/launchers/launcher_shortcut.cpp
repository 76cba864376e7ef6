#include "launchers/launcher_shortcut.h"

#include <vector>

#include "base/utf8.h"

namespace lumoset {
namespace {

// Characters of a name the shortcut's file name keeps: the first 40.
constexpr std::size_t kNameCharacters = 40;

// The name as one part of a file name: forbidden characters as '_', cut where too long.
std::string fileNamePart(std::string_view name) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t pos = 0; pos < name.size();) {
    if (characters == kNameCharacters) return out + "…";
    const utf8::Rune rune = utf8::decode(name, pos);
    const std::string_view bytes = name.substr(pos, rune.size);
    pos += rune.size;
    ++characters;
    if (rune.value < 0x20 ||
        (rune.size == 1 && std::string_view("<>:\"/\\|?*").find(bytes[0]) != std::string_view::npos)) {
      out.push_back('_');
    } else {
      out += bytes;
    }
  }
  return out;
}

}  // namespace

platform::Shortcut shortcutOf(const Launcher& launcher) {
  std::vector<std::string> command = launcherCommand(launcher);
  platform::Shortcut shortcut;
  shortcut.target = launcher.program;
  shortcut.arguments.assign(command.begin() + 1, command.end());
  if (!launcher.dataHome) shortcut.workingDirectory = launcher.workDir;
  shortcut.description = "启动工作空间 " + launcher.workspace + " 中的浏览器实例 " + launcher.instance;
  shortcut.iconFile = launcher.program;
  shortcut.iconIndex = 0;
  return shortcut;
}

std::optional<ShortcutStart> shortcutStart(const platform::Shortcut& shortcut) {
  const std::vector<std::string>& args = shortcut.arguments;
  ShortcutStart start;
  std::size_t at = 0;
  if (!args.empty() && args[0] == "--data-home") {
    start.dataHome = true;
    at = 1;
  } else if (args.size() > 1 && args[0] == "--data-dir") {
    start.workDir = args[1];
    at = 2;
  }
  // One made before launchers asked in a dialog has no --ask.
  if (at < args.size() && args[at] == "--ask") ++at;
  if (args.size() != at + 5 || args[at] != "--workspace" || args[at + 2] != "start" || args[at + 3] != "--") {
    return std::nullopt;
  }
  start.workspace = args[at + 1];
  start.instance = args[at + 4];
  // One made before launchers named their data directory has it as its working directory.
  if (!start.dataHome && start.workDir.empty()) {
    if (shortcut.workingDirectory.empty()) return std::nullopt;
    start.workDir = shortcut.workingDirectory;
  }
  return start;
}

std::string shortcutFileName(std::string_view workspace, std::string_view instance, int copy) {
  std::string name = fileNamePart(instance) + " (" + fileNamePart(workspace) + ")";
  if (copy > 1) name += " " + std::to_string(copy);
  return name + ".lnk";
}

}  // namespace lumoset
