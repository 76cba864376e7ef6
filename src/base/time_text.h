#pragma once
// Moments as RFC 3339 text in UTC, to the second: "2026-12-17T21:59:38Z". Texts of this one
// form order as the moments they name.
#include <chrono>
#include <string>
#include <string_view>

namespace lumoset {

std::string rfc3339Utc(std::chrono::system_clock::time_point when);

// Whether text is exactly of that form and names a real moment (month 1..12, a day the month
// has, hour 0..23, minute and second 0..59).
bool isRfc3339Utc(std::string_view text);

}  // namespace lumoset
