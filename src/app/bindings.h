#pragma once
#include "bridge.h"
#include "service/app.h"
#include "service/home_event.h"
#include "service/link_picker.h"

namespace lumoset::shell {

// Offers App's, HomeEvent's and then LinkPicker's public operations to the page.
void bindServices(Bridge& bridge, App& app, HomeEvent& home, LinkPicker& picker);

}  // namespace lumoset::shell
