/*
 * Lays out text for a terminal by the columns it takes up, not by its bytes. table() measures
 * every cell with displayWidth(), which decodes UTF-8 and sorts characters by the two range tests
 * below. Cells are not escaped here, so callers pass foreign text through cell() first.
 */
#include "cli/terminal_table.h"

#include <algorithm>

#include "base/terminal_text.h"
#include "base/utf8.h"

namespace lumoset {
namespace {

bool isWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Also covers the zero-width space (0x200B) and joiner (0x200D), which take no column either.
bool isCombining(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B || c == 0x200D;
}

}  // namespace

std::string cell(std::string_view text) { return terminalText(text, LineEnds::Escaped); }

std::string argumentLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    // A quote inside the argument is not escaped, so the line is for reading and cannot be split
    // back reliably.
    const bool quoted = argument.find_first_of(" \"") != std::string::npos;
    line += quoted ? "\"" + cell(argument) + "\"" : cell(argument);
  }
  return line;
}

std::string table(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    // Rows may differ in length; the longest sets the number of columns.
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], displayWidth(row[i]));
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) line.append(2, ' ');
      line += row[i];
      // widths[i] is the column's maximum, so the subtraction cannot go below zero. "实例" takes 4
      // columns and gets 6 blanks in a column of 10.
      if (i + 1 < row.size()) line.append(widths[i] - displayWidth(row[i]), ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::size_t displayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Rune rune = utf8::decode(text, pos);
    pos += rune.size;
    if (isCombining(rune.value)) continue;
    width += isWide(rune.value) ? 2 : 1;
  }
  return width;
}

}  // namespace lumoset
