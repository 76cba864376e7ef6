#pragma once
// Finding the executable of the user's default browser.
#include <ostream>
#include <string_view>

#include "dto.h"
#include "platform/browser_lookup.h"

namespace lumoset {

// The answer when the registered command holds no token at all.
inline constexpr std::string_view kEmptyDefaultCommand = "默认浏览器命令为空";

// Looks up the default's id, then its command, splits the command and answers its first
// token as the program path (code 200), or code 1 with the failing step's message and error.
// Prints the id, the command and the token list on the console as it goes. Whatever the
// look-ups opened is closed before this returns: the command's place first, then the id's.
Dto findDefaultBrowserPath(platform::BrowserLookup& lookup, std::ostream& console);

}  // namespace lumoset
