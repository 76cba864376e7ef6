#pragma once
// Where the user's default web browser is recorded, behind two look-ups: the default's id,
// then the command registered for that id. On Windows these are the UserChoice Progid of
// .html and <Progid>\shell\open\command in the registry; on Linux the XDG default
// applications (mimeapps.list) and the Exec key of the desktop entry with that id.
#include <memory>
#include <string>

#include "dto.h"

namespace lumoset::platform {

// Something a look-up keeps open until the whole search ends (a registry key on Windows).
// It is closed when destroyed.
class OpenPlace {
 public:
  virtual ~OpenPlace() = default;
};

struct LookupAnswer {
  enum class Failure {
    None,
    Open,  // the place could not be opened
    Read,  // the place was opened but the value could not be read
  };
  Failure failure = Failure::None;
  std::string value;    // the id or the command when there is no failure
  std::string subject;  // what was looked up, appended to the failure message
  Value error;          // the error value of a failure
  std::unique_ptr<OpenPlace> place;  // what stays open until the search ends; may be empty
};

class BrowserLookup {
 public:
  virtual ~BrowserLookup() = default;
  // The id of the user's default browser.
  virtual LookupAnswer defaultId() = 0;
  // The command line registered for that id.
  virtual LookupAnswer command(const std::string& id) = 0;
  // The executable that the command's first token names. Where a command names its program
  // by a bare name, this finds it the way the system would; elsewhere the token is the path.
  virtual std::string programPath(const std::string& firstToken) { return firstToken; }
};

// The look-up of this system.
std::unique_ptr<BrowserLookup> makeBrowserLookup();

}  // namespace lumoset::platform
