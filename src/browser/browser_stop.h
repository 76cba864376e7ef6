#pragma once
// Ending a running browser: asked first, forced when it does not listen.
#include <chrono>
#include <string_view>

#include "base/result.h"

namespace lumoset {

struct StopTimes {
  std::chrono::milliseconds grace{10000};     // how long the browser may take to quit
  std::chrono::milliseconds afterKill{5000};  // how long a forced end may take to show
  std::chrono::milliseconds helpers{2000};    // how long a group's helpers may outlive it
  std::chrono::milliseconds poll{50};
};

// Asks the browser whose main process is pid to quit, as when its user quits it, and waits up
// to times.grace for it to end. On Windows it is asked by closing its windows (WM_CLOSE); one
// that has none is ended by force at once. A browser of the Chromium family ("chrome", "edge") is asked
// with SIGINT: it takes SIGTERM for the end of the desktop's session and ends at once, without
// writing what it still holds (the cookies it has not written yet are lost); SIGINT and SIGHUP
// make it quit as from its menu. Any other browser is asked with SIGTERM (Firefox has no
// request it quits on with its data written: it ends at once on either). Then it is ended by force (SIGKILL): its whole
// process group when the browser leads a group of its own (and that group is not this
// program's), otherwise the process and every process below it, never the group of the
// shell or desktop that started it. Helpers of a group leader that outlive it by times.helpers
// (Firefox's dbus-launch, for one) are ended the same way. Succeeds once the main process has ended.
Result<void> stopBrowser(int pid, std::string_view browserType, const StopTimes& times = {});

}  // namespace lumoset
