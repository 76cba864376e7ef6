#pragma once
// The line a command shows on a terminal while an export, import or copy goes on, rewritten in
// place as the work's progress events arrive.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/size_text.h"

namespace lumoset {

// "导出  42%  1234/5678 项  120.5 MB/300.0 MB" (entries: files, directories and links) from a progress event's data
// ({"action","bytesDone","bytesTotal","filesDone","filesTotal"}); the share is of the bytes,
// or of the files when there are no bytes to count. Empty for data that is not such a record.
std::string progressLine(std::string_view eventData);

}  // namespace lumoset
