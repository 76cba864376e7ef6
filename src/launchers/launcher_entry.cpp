#include "launchers/launcher_entry.h"

#include <algorithm>
#include <cstdint>

#include "base/utf8.h"

namespace lumoset {
namespace {

constexpr std::string_view kGroup = "[Desktop Entry]";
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

std::string line(std::string_view key, std::string_view value) {
  return std::string(key) + "=" + std::string(value) + "\n";
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void dataOptions(const Launcher& launcher, std::vector<std::string>& argv) {
  if (launcher.dataHome) {
    argv.emplace_back("--data-home");
  } else {
    argv.insert(argv.end(), {"--data-dir", launcher.workDir});
  }
}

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

bool fitsLauncher(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Rune rune = utf8::decode(text, pos);
    // A real U+FFFD takes three bytes; a byte that is no character, one.
    if (rune.value == utf8::kReplacement && rune.size == 1) return false;
    pos += rune.size;
  }
  return true;
}

std::string execQuoted(const std::vector<std::string>& argv) {
  std::string out;
  for (const std::string& arg : argv) {
    if (!out.empty()) out.push_back(' ');
    out.push_back('"');
    for (const char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
      if (c == '%') out.push_back('%');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out;
}

std::string escapedValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case ' ': out += i == 0 || i + 1 == text.size() ? "\\s" : " "; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string unescapedValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    switch (const char c = text[++i]) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      default: out.push_back('\\'); out.push_back(c);
    }
  }
  return out;
}

std::string launcherText(const Launcher& launcher) {
  std::string text(kGroup);
  text += "\n";
  text += line("Type", "Application");
  text += line("Version", "1.4");
  text += line("Name", escapedValue(launcher.instance + " (" + launcher.workspace + ")"));
  text += line("Comment", escapedValue("启动工作空间 " + launcher.workspace + " 中的浏览器实例 " + launcher.instance));
  text += line("Exec", escapedValue(execQuoted(launcherCommand(launcher))));
  // The entry stays out of menus once the program it names is gone.
  text += line("TryExec", escapedValue(launcher.program));
  if (!launcher.dataHome) text += line("Path", escapedValue(launcher.workDir));
  text += line("Icon", "lumoset");
  text += line("Terminal", "false");
  // The command ends once the browser is started and shows no window of its own.
  text += line("StartupNotify", "false");
  text += line("Categories", "Network;");
  text += line(kDataDirKey, escapedValue(launcher.dataDir));
  text += line(kWorkspaceKey, escapedValue(launcher.workspace));
  text += line(kInstanceKey, escapedValue(launcher.instance));
  return text;
}

namespace {

// An argument as Exec holds it: as it is where it needs no quotes, which is also what the
// desktop's own scripts can read (xdg-mime takes Exec's first word as the program; xdg-open
// without a desktop splits Exec at blanks and takes quotes as they are). Characters beyond
// ASCII are none of the reserved ones that need quotes.
std::string execArgument(const std::string& argument) {
  const bool plain = !argument.empty() && std::all_of(argument.begin(), argument.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
           c == '_' || c == '-' || c == '+' || c == ',' || c == ':' || c == '@' ||
           static_cast<unsigned char>(c) >= 0x80;
  });
  return plain ? argument : execQuoted({argument});
}

}  // namespace

std::string linkHandlerText(const Launcher& launcher) {
  std::vector<std::string> argv{launcher.program};
  dataOptions(launcher, argv);
  argv.emplace_back("open");
  std::string command;
  for (const std::string& argument : argv) command += (command.empty() ? "" : " ") + execArgument(argument);
  std::string text(kGroup);
  text += "\n";
  text += line("Type", "Application");
  text += line("Version", "1.4");
  text += line("Name", "Lumoset");
  text += line("Comment", escapedValue("在选定的浏览器实例中打开链接"));
  // %u: the desktop passes the link as one argument after the others.
  text += line("Exec", escapedValue(command + " %u"));
  text += line("TryExec", escapedValue(launcher.program));
  if (!launcher.dataHome) text += line("Path", escapedValue(launcher.workDir));
  text += line("Icon", "lumoset");
  text += line("Terminal", "false");
  text += line("NoDisplay", "true");
  text += line("StartupNotify", "true");
  text += line("StartupWMClass", "lumoset");
  text += line("Categories", "Network;WebBrowser;");
  text += line("MimeType", "x-scheme-handler/http;x-scheme-handler/https;text/html;");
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
      inGroup = row == kGroup;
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
