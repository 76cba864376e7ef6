#include "launchers/launcher_entry.h"

#include <cstdint>

#include "base/desktop_entry.h"

namespace lumoset {
namespace {

constexpr std::string_view kDataDirKey = "X-Lumoset-DataDir";
constexpr std::string_view kWorkspaceKey = "X-Lumoset-Workspace";
constexpr std::string_view kInstanceKey = "X-Lumoset-Instance";

// FNV-1a, 64 bits: the same on every build and system, which std::hash need not be.
struct Fnv1a {
  std::uint64_t value = 0xcbf29ce484222325ULL;
  void add(std::string_view text) {
    for (const char c : text) {
      value ^= static_cast<unsigned char>(c);
      value *= 0x100000001b3ULL;
    }
  }
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> launcherCommand(const Launcher& launcher) {
  std::vector<std::string> argv{launcher.program};
  dataOptions(launcher, argv);
  // No terminal shows what the start answers: a question or a failure comes as a dialog.
  argv.insert(argv.end(), {"--ask", "--workspace", launcher.workspace, "start", "--", launcher.instance});
  return argv;
}

std::string launcherFileName(std::string_view dataDir, std::string_view workspace, std::string_view instance) {
  // NUL is in no path and no name, so it parts the three unmistakably.
  Fnv1a hash;
  hash.add(dataDir);
  hash.add(std::string_view("\0", 1));
  hash.add(workspace);
  hash.add(std::string_view("\0", 1));
  hash.add(instance);
  constexpr char kDigits[] = "0123456789abcdef";
  std::string digits(16, '0');
  for (int i = 15; i >= 0; --i) {
    digits[static_cast<std::size_t>(i)] = kDigits[hash.value & 0xF];
    hash.value >>= 4;
  }
  return "lumoset-" + digits + ".desktop";
}

std::string launcherText(const Launcher& launcher) {
  std::string text(kDesktopEntryGroup);
  text += "\n";
  text += desktopEntryLine("Type", "Application");
  text += desktopEntryLine("Version", "1.4");
  text += desktopEntryLine("Name", escapedValue(launcher.instance + " (" + launcher.workspace + ")"));
  text += desktopEntryLine("Comment",
                           escapedValue("启动工作空间 " + launcher.workspace + " 中的浏览器实例 " + launcher.instance));
  text += desktopEntryLine("Exec", escapedValue(execQuoted(launcherCommand(launcher))));
  // The entry stays out of menus once the program it names is gone.
  text += desktopEntryLine("TryExec", escapedValue(launcher.program));
  if (!launcher.dataHome) text += desktopEntryLine("Path", escapedValue(launcher.workDir));
  text += desktopEntryLine("Icon", "lumoset");
  text += desktopEntryLine("Terminal", "false");
  // The command ends once the browser is started and shows no window of its own.
  text += desktopEntryLine("StartupNotify", "false");
  text += desktopEntryLine("Categories", "Network;");
  text += desktopEntryLine(kDataDirKey, escapedValue(launcher.dataDir));
  text += desktopEntryLine(kWorkspaceKey, escapedValue(launcher.workspace));
  text += desktopEntryLine(kInstanceKey, escapedValue(launcher.instance));
  return text;
}

std::optional<LauncherKeys> readLauncherKeys(std::string_view text) {
  std::optional<std::string> dataDir, workspace, instance;
  bool inGroup = false;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view row = text.substr(start, end - start);
    start = end + 1;
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    while (!row.empty() && isBlank(row.front())) row.remove_prefix(1);
    if (row.empty() || row.front() == '#') continue;
    if (row.front() == '[') {
      inGroup = row == kDesktopEntryGroup;
      continue;
    }
    const std::size_t eq = row.find('=');
    if (!inGroup || eq == std::string_view::npos) continue;
    std::string_view key = row.substr(0, eq);
    while (!key.empty() && isBlank(key.back())) key.remove_suffix(1);
    std::string_view value = row.substr(eq + 1);
    while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);
    if (key == kDataDirKey)
      dataDir = unescapedValue(value);
    else if (key == kWorkspaceKey)
      workspace = unescapedValue(value);
    else if (key == kInstanceKey)
      instance = unescapedValue(value);
  }
  if (!dataDir || !workspace || !instance) return std::nullopt;
  return LauncherKeys{std::move(*dataDir), std::move(*workspace), std::move(*instance)};
}

}  // namespace lumoset
