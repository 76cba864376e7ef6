// The WebView2 header includes "EventToken.h"; MinGW-w64 ships it as <eventtoken.h>.
#pragma once
#include <eventtoken.h>
