#pragma once
// The open-file dialog's filters as a Windows window gives them to the system's dialog, which
// takes one pattern text per filter ("*.exe", "*.json;*.txt").
#include <string>

#include "service/shell_context.h"

namespace lumoset::shell {

// The filter's patterns for the Windows dialog: the programs are the "*.exe" files, and a
// Pattern filter keeps its own patterns.
std::string windowsPatternOf(const FileFilter& filter);

}  // namespace lumoset::shell
