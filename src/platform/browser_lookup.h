#pragma once
// Where the user's default web browser is recorded, behind two look-ups: the default's id,
// then the command registered for that id. On Windows these are the UserChoice Progid of
// .html and <Progid>\shell\open\command in the registry; on Linux the XDG default
// applications (mimeapps.list) and the Exec key of the desktop entry with that id.
#include <memory>
#include <string>

#include "base/result.h"

namespace lumoset::platform {

// The step of a look-up that failed.
enum class LookupStep {
  Open,  // the place could not be opened
  Read,  // the place was opened but the value could not be read
};

// The value looked up (the id or the command), or the failed step with its Error: path is
// what was looked up (the failure's message names it), err the system error number, or 0 for
// a failure known only by its text.
using LookupResult = Result<std::string, ErrorOf<LookupStep>>;

// One search for the default browser. Whatever a look-up opens (a registry key on Windows)
// belongs to the object and stays open until the object is destroyed, which closes it in the
// reverse order of opening: the id's place outlives the command's.
class BrowserLookup {
 public:
  virtual ~BrowserLookup() = default;
  // The id of the user's default browser.
  virtual LookupResult defaultId() = 0;
  // The command line registered for that id.
  virtual LookupResult command(const std::string& id) = 0;
  // The executable that the command's first token names. Where a command names its program
  // by a bare name, this finds it the way the system would; elsewhere the token is the path.
  virtual std::string programPath(const std::string& firstToken) { return firstToken; }
};

// The look-up of this system.
std::unique_ptr<BrowserLookup> makeBrowserLookup();

}  // namespace lumoset::platform
