#pragma once
// Appending whole lines to a file that several processes write: each text goes in one write at
// the file's end, so lines never interleave.
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumoset::platform {

// Appends bytes to the file, creating it (0666 before the umask) when missing. Fails with
// "open" or "write". (POSIX only so far, as the shared workspaces' supervisor that uses it.)
Result<void> appendToFile(const std::string& path, std::string_view bytes);

}  // namespace lumoset::platform
