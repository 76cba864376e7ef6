#pragma once
// A size as people read it: "512 B", "1.5 KB", "120.5 MB", "2.0 GB" (1 KB = 1024 B), for the
// progress lines and the messages that name a size.
#include <cstdint>
#include <string>

namespace lumoset {

std::string sizeText(std::uint64_t bytes);

}  // namespace lumoset
