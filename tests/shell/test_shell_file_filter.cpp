// The open-file dialog's filters on Windows: what the system's dialog is given for each kind.
#include <gtest/gtest.h>

#include <string>

#include "shell/file_filter.h"

namespace lumoset::shell {
namespace {

TEST(WindowsFilter, ProgramsAreTheExeFilesAndPatternsStayAsWritten) {
  struct Case {
    FileFilter filter;
    std::string pattern;
  };
  const Case cases[] = {
      {FileFilter::programs("可执行程序"), "*.exe"},
      // A Program filter is the system's programs whatever pattern it carries.
      {{"x", FileFilter::Kind::Program, "*.sh"}, "*.exe"},
      {{"x", FileFilter::Kind::Pattern, "*.json;*.txt"}, "*.json;*.txt"},
      {{"x", FileFilter::Kind::Pattern, ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter.pattern);
    EXPECT_EQ(windowsPatternOf(c.filter), c.pattern);
  }
}

}  // namespace
}  // namespace lumoset::shell
