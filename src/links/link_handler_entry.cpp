#include "links/link_handler_entry.h"

#include <algorithm>
#include <vector>

#include "base/desktop_entry.h"

namespace lumoset {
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

std::string linkHandlerText(const ProgramCall& call) {
  std::vector<std::string> argv{call.program};
  dataOptions(call, argv);
  argv.emplace_back("open");
  std::string command;
  for (const std::string& argument : argv) command += (command.empty() ? "" : " ") + execArgument(argument);
  std::string text(kDesktopEntryGroup);
  text += "\n";
  text += desktopEntryLine("Type", "Application");
  text += desktopEntryLine("Version", "1.4");
  text += desktopEntryLine("Name", "Lumoset");
  text += desktopEntryLine("Comment", escapedValue("在选定的浏览器实例中打开链接"));
  // %u: the desktop passes the link as one argument after the others.
  text += desktopEntryLine("Exec", escapedValue(command + " %u"));
  text += desktopEntryLine("TryExec", escapedValue(call.program));
  if (!call.dataHome) text += desktopEntryLine("Path", escapedValue(call.workDir));
  text += desktopEntryLine("Icon", "lumoset");
  text += desktopEntryLine("Terminal", "false");
  text += desktopEntryLine("NoDisplay", "true");
  text += desktopEntryLine("StartupNotify", "true");
  text += desktopEntryLine("StartupWMClass", "lumoset");
  text += desktopEntryLine("Categories", "Network;WebBrowser;");
  text += desktopEntryLine("MimeType", "x-scheme-handler/http;x-scheme-handler/https;text/html;");
  return text;
}

}  // namespace lumoset
