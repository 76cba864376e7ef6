#pragma once
#include "home/app.h"
#include "home/home_event.h"
#include "home/link_picker.h"
#include "shell/bridge.h"

namespace lumoset::shell {

// Offers App's, HomeEvent's and then LinkPicker's public operations to the page.
void bindServices(Bridge& bridge, App& app, HomeEvent& home, LinkPicker& picker);

}  // namespace lumoset::shell
