#pragma once
#include <string>
#include <vector>

namespace lumoset {

// A list of texts as log and console lines print it: "[a b c]".
std::string bracketList(const std::vector<std::string>& items);

}  // namespace lumoset
