#pragma once
// What the commands print for people on a terminal: texts of others on one line with nothing a
// terminal acts on, arguments as one line, and rows aligned in columns by their width.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumoset {

// A text of the user's own as a table shows it: on one line, nothing in it that a terminal
// acts on (a name may hold a line end or an escape sequence).
std::string cell(std::string_view text);

// Arguments as one line for people: each a cell, one holding a blank or a quote in double
// quotes, blanks between them.
std::string argumentLine(const std::vector<std::string>& arguments);

// Rows of cells in columns two blanks apart, each column as wide as its widest cell; no blank
// at the end of a line.
std::string table(const std::vector<std::vector<std::string>>& rows);

// How many terminal columns the UTF-8 text takes: 2 for each wide (East Asian) character, 0
// for a combining mark, 1 for any other.
std::size_t displayWidth(std::string_view text);

}  // namespace lumoset
