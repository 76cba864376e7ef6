#pragma once
// The freedesktop.org look-up's parts under the name they had before the freedesktop/ folder
// held them, for the sources that still include it so: see platform/freedesktop/browser_lookup_xdg.h.
#include "platform/freedesktop/browser_lookup_xdg.h"
