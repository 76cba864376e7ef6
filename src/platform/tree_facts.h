#pragma once
// What a tree holds, without reading any file: each directory and regular file below a
// directory with its size and modification time, as a writing of its archive would take them
// (platform/tree_archive.h): in name order, a directory before what it holds, what leftOut
// answers true for passed over (a directory whole), a symbolic link (on Windows a junction too)
// neither followed nor listed.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lumoset::platform {

struct TreeFact {
  std::string relative;  // '/' between its elements, UTF-8
  bool directory = false;
  std::uint64_t size = 0;       // a file's bytes; 0 for a directory
  std::int64_t modifiedNs = 0;  // a file's modification time, ns since 1970; 0 for a directory
};

// The facts of the tree at dir. Fails where dir or a directory below it cannot be listed, or an
// entry cannot be looked at (op "open", "readdir" or "stat"); an entry gone meanwhile is passed over.
Result<std::vector<TreeFact>> treeFacts(const std::string& dir, const std::function<bool(std::string_view)>& leftOut);

}  // namespace lumoset::platform
