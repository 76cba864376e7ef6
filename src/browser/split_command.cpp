#include "browser/split_command.h"

#include "base/utf8.h"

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

}  // namespace lumoset
