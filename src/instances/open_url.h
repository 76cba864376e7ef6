#pragma once
// Opening a link in an instance (OpenUrl, ForceOpenUrl): a browser of that profile that runs
// gets it in a new tab, a stopped instance starts with it in place of its start pages, with the
// rest of its launch settings.
#include <string>

#include "service/failure.h"
#include "service/session.h"

namespace lumoset {

// Fault::UnsupportedLink, before anything else, for a text that is not a link a browser is
// handed (isOpenableUrl); then as a start answers (instances/browser_start.h). The forced one
// starts also a profile that a newer browser wrote.
Outcome<void> openUrl(Session& session, const std::string& name, const std::string& url);
Outcome<void> forceOpenUrl(Session& session, const std::string& name, const std::string& url);

}  // namespace lumoset
