#pragma once
// The freedesktop.org desktop entry's syntax, as the program writes the entries the desktop
// starts it from (an instance's launcher, the link handler's entry): their group, a key's
// line, the escapes of a string value and the quoting of the Exec key's arguments; and the
// escapes read back as the desktop reads them. Plain text, as the other formats here, so
// that the launchers and the links write their entries by one rule.
#include <string>
#include <string_view>
#include <vector>

namespace lumoset {

// The group an entry's keys are in.
inline constexpr std::string_view kDesktopEntryGroup = "[Desktop Entry]";

// Whether a name or path can stand in an entry: the values of a desktop entry are UTF-8.
bool fitsDesktopEntry(std::string_view text);

// One key's line, "<key>=<value>\n", the value already as the file holds it (through
// escapedValue where it may need an escape).
std::string desktopEntryLine(std::string_view key, std::string_view value);

// The Exec key's quoting of an argument vector: each argument in double quotes, with '"', '`',
// '$' and '\' after a backslash and every '%' doubled (a field code otherwise), the arguments
// apart by one space. The value still takes escapedValue's escaping in the entry.
std::string execQuoted(const std::vector<std::string>& argv);

// A string value as the key file holds it: '\' doubled, line feed, tab and carriage return as
// \n, \t and \r, and a blank at either end as \s (one that would be taken for the space
// around '='). unescapedValue undoes it, as the desktop does when it reads the entry.
std::string escapedValue(std::string_view text);
std::string unescapedValue(std::string_view text);

}  // namespace lumoset
