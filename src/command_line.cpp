/*
 * Turns a command text into tokens and, the other way, an argument vector into one Windows command
 * line. The two ways follow different rules: splitting drops double quotes and gives backslashes
 * no meaning, while joining writes backslashes as escapes. A joined line with an escaped quote
 * therefore does not split back into the same arguments.
 */
#include "command_line.h"

#include "utf8.h"

namespace lumoset {

std::vector<std::string> splitCommandLine(std::string_view command) {
  std::vector<std::string> tokens;
  // A command of blanks and double quotes alone names nothing, even where a quoted blank
  // would otherwise make a token of blanks.
  if (command.find_first_not_of(" \"") == std::string_view::npos) return tokens;
  std::string current;
  bool quoting = false;
  for (std::size_t pos = 0; pos < command.size();) {
    const utf8::Rune rune = utf8::decode(command, pos);
    pos += rune.size;
    if (rune.value == U'"') {
      quoting = !quoting;
    } else if (rune.value == U' ' && !quoting) {
      if (!current.empty()) {
        // The move leaves current in an unspecified state, so the clear is needed before the next
        // token grows in it.
        tokens.push_back(std::move(current));
        current.clear();
      }
    } else {
      utf8::append(current, rune.value);
    }
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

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
      // The run itself is already in out, one backslash per pass. For a\"b one is written and two
      // are added here, so three stand before the quote.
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

std::string joinWindowsCommandLine(std::string_view program,
                                   const std::vector<std::string>& arguments) {
  std::string line = quoteWindowsArgument(program);
  for (const std::string& argument : arguments) {
    line += ' ';
    line += quoteWindowsArgument(argument);
  }
  return line;
}

}  // namespace lumoset
