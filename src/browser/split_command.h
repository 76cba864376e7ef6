#pragma once
// Splitting a registered browser command into tokens.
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

}  // namespace lumoset
