#pragma once
// Command lines: splitting a registered browser command into tokens, and building a Windows
// command line from an argument vector.
#include <string>
#include <string_view>
#include <vector>

namespace lumoset {

// Splits a command into tokens. The text is read as UTF-8 (each byte that does not start a
// valid character counts as U+FFFD). A double quote flips quoting and is dropped; a blank
// (0x20) outside quotes ends the current token; every other character, a blank inside
// quotes included, belongs to the token. Tabs are ordinary characters and a backslash
// escapes nothing. An unclosed quote runs to the end of the text. Never gives an empty token;
// a text of blanks and double quotes only gives no token at all.
std::vector<std::string> splitCommandLine(std::string_view command);

// One argument written by the rule the Windows C run time uses to split a command line:
// "" for the empty argument; unchanged without blank, tab, double quote or backslash;
// wrapped in double quotes when it holds a blank or tab but no quote or backslash;
// otherwise each double quote gets a backslash and the backslashes right before it are
// doubled, and with a blank or tab the whole is wrapped in quotes, the trailing backslashes
// doubled before the closing one.
std::string quoteWindowsArgument(std::string_view argument);

// The program and its arguments, each quoted as above, separated by one blank.
std::string joinWindowsCommandLine(std::string_view program,
                                   const std::vector<std::string>& arguments);

}  // namespace lumoset
