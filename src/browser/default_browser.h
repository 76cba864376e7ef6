#pragma once
// Finding the executable of the user's default browser.
#include <ostream>
#include <string>

#include "base/result.h"
#include "platform/browser_lookup.h"

namespace lumoset {

// Where the search for the default browser stopped.
enum class SearchFailure {
  Unopened,           // the id's or the command's place could not be opened
  IdUnreadable,       // the id's place was opened but the id could not be read
  CommandUnreadable,  // the command's place was opened but the command could not be read
  EmptyCommand,       // the registered command holds no token at all
};

// Looks up the default's id, then its command, splits the command and answers its first
// token as the program path, or where the search stopped with the look-up's error (path: what
// was looked up). Prints the id, the command and the token list on the console as it goes.
Result<std::string, ErrorOf<SearchFailure>> findDefaultBrowserPath(platform::BrowserLookup& lookup,
                                                                   std::ostream& console);

}  // namespace lumoset
