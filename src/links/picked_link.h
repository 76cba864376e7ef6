#pragma once
// The link a picker window was opened for (the picker puts it beside the instances): the link as
// the user reads it, the rule that makes an instance open its site from then on, and opening
// it without an instance, in the workspace's browser as it is.
#include <string>
#include <string_view>

#include "service/failure.h"
#include "service/session.h"

namespace lumoset {

// {"url","host"}: the link and its host as the user reads it (an IDN in its own script; "" for
// a link without one).
struct PickedLink {
  std::string url;
  std::string host;
};

template <class Json>
void to_json(Json& out, const PickedLink& link) {
  out = Json::object();
  out["url"] = link.url;
  out["host"] = link.host;
}

// The link to show; kNoLink for none (the empty url).
Outcome<PickedLink> pickedLink(std::string_view url);

// A rule for the link's host and the instance, added after the others (addLinkRule); nothing
// for a link without a host.
Outcome<void> rememberLinkSite(const Session& session, std::string_view url, const std::string& workspace,
                               const std::string& instance);

// Opens the link in the browser of the session's workspace as it is, with the browser's own
// default profile: for a user with no instance yet. kNoLink for none, kUnsupportedLink for a
// link no browser is given (browser/launch_settings.h), kNoWorkspaceChosen while no workspace
// is chosen, kRecordUnreadable and kNoBrowserPath for a workspace without a browser to run,
// kStartFailed (logged) when it does not start.
Outcome<void> openWithoutProfile(const Session& session, std::string_view url);

}  // namespace lumoset
