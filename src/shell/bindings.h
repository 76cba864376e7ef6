#pragma once
#include "app.h"
#include "bridge.h"
#include "event_home.h"

namespace lumoset::shell {

// Offers App's and then HomeEvent's public operations to the page.
void bindServices(Bridge& bridge, App& app, HomeEvent& home);

}  // namespace lumoset::shell
