#pragma once

namespace lumoset::shell::gtk {

// Makes GTK prefer its dark or light variant as the desktop's colour scheme says, and follows
// the scheme's changes. Without a desktop settings service the theme is left as it is.
void followColourScheme();

}  // namespace lumoset::shell::gtk
