#pragma once
// The browser a workspace runs, and the one the program starts from: the desktop's default
// browser found for them, a program the user chooses in the dialog for the current workspace,
// and the current workspace's browser type.
#include <ostream>
#include <string>

#include "platform/browser_lookup.h"
#include "service/failure.h"
#include "service/session.h"

namespace lumoset {

// The desktop's default browser as the look-up finds it (browser/default_browser.h), printing
// its progress on console: the program path, or where the search stopped, "<the step's
// words><what was looked up>" (kOpenFailed, kIdUnreadable, kCommandUnreadable) with the
// look-up's error value as data, or kEmptyDefaultCommand for a command without a program.
Outcome<std::string> lookUpDefaultBrowser(platform::BrowserLookup& lookup, std::ostream& console);

// GetDefaultBrowserPath: the same through the system's look-up, printing on the standard
// output; an empty command is logged as well.
Outcome<std::string> defaultBrowserPath(const Session& session);

// LoadBrowserConf: conf.json's Path; where it names none, the default browser, or else the
// program the user chooses (selectBrowserPath), which conf.json then keeps (a save that fails
// is logged, the path answered all the same).
Outcome<std::string> loadBrowserPath(Session& session);

// SelectPath: the open dialog for a program, in path's directory with path's file name
// suggested (the working directory for ""), and the chosen program made the current
// workspace's browser path. kNoFileChosen, with the dialog's reason, when none was chosen; the
// current workspace's failures as targets.h answers them; a change of its record that fails as
// changeFailed answers it.
Outcome<std::string> selectBrowserPath(Session& session, const std::string& path);

// ChangeBrowserType: the current workspace's browser type, as given; failures as
// selectBrowserPath's.
Outcome<void> changeBrowserType(Session& session, std::string type);

}  // namespace lumoset
