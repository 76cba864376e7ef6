#pragma once
#include "bridge.h"
#include "service/app.h"
#include "service/home_event.h"

namespace lumoset::shell {

// Offers App's and then HomeEvent's public operations to the page.
void bindServices(Bridge& bridge, App& app, HomeEvent& home);

}  // namespace lumoset::shell
