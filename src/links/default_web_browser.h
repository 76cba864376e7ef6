#pragma once
// Lumoset as the desktop's default web browser: whether it is, and making it so on request,
// through the link handler's entry (links/link_handler_entry.h), which opens links with
// `lumoset open` in the data directory the session works in.
#include "service/failure.h"
#include "service/session.h"

namespace lumoset {

// GetDefaultBrowser's answer: {"isDefault"}.
struct DefaultBrowserState {
  bool isDefault = false;
};

template <class Json>
void to_json(Json& out, const DefaultBrowserState& state) {
  out = Json::object();
  out["isDefault"] = state.isDefault;
}

// Whether the desktop opens its links through the link handler's entry; kDefaultBrowserUnknown
// (logged, the reason in the message) when the desktop cannot tell.
Outcome<DefaultBrowserState> defaultBrowserState(const Session& session);

// Makes the link handler's entry the default, writing it into the user's applications folder
// where none is installed (on Windows, registering it); kDefaultBrowserNotSet (logged, the
// reason in the message) when either step fails.
Outcome<void> makeDefaultBrowser(Session& session);

}  // namespace lumoset
