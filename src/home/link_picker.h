#pragma once
// LinkPicker: what the link picker's window calls. It shows the link it was opened for and the
// instances of every workspace; the user chooses one and the link opens there (and, when asked,
// a rule makes that instance open the site's links from then on), or closes the window and
// nothing opens. The home window binds the service too, without a link: its rules dialog lists
// the instances to choose from through it. The picker's window's aggregate: the instances
// through HomeEvent, one for each workspace, and the link through links/picked_link.h.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "browser/launches.h"
#include "service/dto.h"
#include "service/shell_context.h"

namespace lumoset {

struct LinkPicker {
  Context ctx = nullptr;
  // The browsers started through the services of this process (shared with HomeEvent's).
  std::shared_ptr<Launches> launches = std::make_shared<Launches>();
  // The link to open; empty for the home window's picker, which opens nothing.
  std::string url;
  // Told once how the picker ended: whether the link was opened. The window closes then.
  std::function<void(bool opened)> finished;
  std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);

  void startup(Context context) { ctx = context; }

  // {"url","host"}: the link and its host as the user reads it (an IDN in its own script);
  // kNoLink without one.
  Dto GetLink();
  // Every workspace's instances, [{"workspace","name","remark","running","lastStarted"}] (the
  // time as an RFC 3339 UTC text or null): running ones first, then the one started last
  // first, never started last; ties in workspace and then instance order. Null when there are
  // none. A workspace that cannot be read is left out (and logged).
  Dto ListPickInstances();
  // Opens the link in the instance (OpenUrl in that workspace); with remember, a rule for the
  // link's host and that instance is added after the others. The picker ends once it opened.
  // A profile that a newer browser than its workspace's last wrote is refused with
  // kNewerProfile and its versions, the picker left open; ForceOpenPicked, after the user was
  // asked, opens it there all the same.
  Dto OpenPicked(std::string workspace, std::string name, bool remember);
  Dto ForceOpenPicked(std::string workspace, std::string name, bool remember);
  // Opens the link in the current workspace's browser as it is, with the browser's own
  // default profile: for a user with no instance yet. The picker ends once it opened.
  Dto OpenWithoutProfile();
  // Ends the picker with nothing opened.
  Dto ClosePicker();

  // The picker's window has gone: finished is told the link was not opened, unless it was
  // told already. Needs no context.
  void abandon();

 private:
  void finish(bool opened);
  Dto openPicked(const std::string& workspace, const std::string& name, bool remember, bool force);
};

}  // namespace lumoset
