#include "shell/file_filter.h"

namespace lumoset::shell {

std::string windowsPatternOf(const FileFilter& filter) {
  return filter.kind == FileFilter::Kind::Program ? "*.exe" : filter.pattern;
}

}  // namespace lumoset::shell
