#pragma once
// Where a program drives the browser of an instance started with automation on
// (GetInstanceDebugAddress): the address its port file names once the port listens.
#include <chrono>
#include <string>

#include "browser/automation.h"
#include "service/failure.h"
#include "service/session.h"

namespace lumoset {

// How long instanceDebugAddress waits for a browser to open its port.
inline constexpr std::chrono::seconds kDebugAddressWait{10};

// The address of the named instance's browser, waiting up to kDebugAddressWait for it after a
// start: Fault::NoAutomation where the setting is off, the type has no port, or the browser
// runs from before the setting was on; Fault::NotRunning once the browser is gone;
// Fault::NoDebugAddress when the wait ends first.
Outcome<DebugAddress> instanceDebugAddress(Session& session, const std::string& name);

}  // namespace lumoset
