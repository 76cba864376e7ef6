/*
 * Joins texts with single spaces inside square brackets, unescaped; an empty list gives "[]".
 */
#include "base/bracket_list.h"

namespace lumoset {

std::string bracketList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    out += items[i];
  }
  out += ']';
  return out;
}

}  // namespace lumoset
