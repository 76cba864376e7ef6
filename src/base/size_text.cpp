/*
 * Divides the byte count by 1024 until it fits a unit, then prints one decimal.
 */
#include "base/size_text.h"

#include <cstdio>
#include <iterator>

namespace lumoset {

std::string sizeText(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // TB is the last unit, so 2048 TB stays "2048.0 TB".
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace lumoset
