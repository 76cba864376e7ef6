// The Windows command line built from an argument vector (platform/windows_command_line.h).
#include "platform/windows_command_line.h"

namespace lumoset::platform {

std::string quoteWindowsArgument(std::string_view argument) {
  if (argument.empty()) return "\"\"";
  bool needsBackslash = false;
  bool hasSpace = false;
  for (char c : argument) {
    if (c == '"' || c == '\\') needsBackslash = true;
    if (c == ' ' || c == '\t') hasSpace = true;
  }
  if (!needsBackslash && !hasSpace) return std::string(argument);
  if (!needsBackslash) return "\"" + std::string(argument) + "\"";

  std::string out;
  out.reserve(argument.size() + 8);
  if (hasSpace) out += '"';
  std::size_t slashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++slashes;
    } else if (c == '"') {
      out.append(slashes + 1, '\\');  // double the run before the quote, then escape it
      slashes = 0;
    } else {
      slashes = 0;
    }
    out += c;
  }
  if (hasSpace) {
    out.append(slashes, '\\');
    out += '"';
  }
  return out;
}

std::string joinWindowsCommandLine(std::string_view program, const std::vector<std::string>& arguments) {
  std::string line = quoteWindowsArgument(program);
  for (const std::string& argument : arguments) {
    line += ' ';
    line += quoteWindowsArgument(argument);
  }
  return line;
}

}  // namespace lumoset::platform
