// The progress line a command shows on a terminal, from the progress events' data.
#include <gtest/gtest.h>

#include <string>

#include "cli/progress_line.h"

namespace lumoset {
namespace {

TEST(ProgressLine, ShowsTheShareOfTheBytesTheFilesAndTheSizes) {
  struct Case {
    const char* data;
    const char* line;
  };
  const Case cases[] = {
      {R"({"action":"export","bytesDone":0,"bytesTotal":0,"filesDone":0,"filesTotal":0})",
       "导出   0%  0/0 项  0 B/0 B"},
      {R"({"action":"import","bytesDone":1536,"bytesTotal":4096,"filesDone":1,"filesTotal":3})",
       "导入  37%  1/3 项  1.5 KB/4.0 KB"},
      // Only empty files: the share is of the files.
      {R"({"action":"duplicate","bytesDone":0,"bytesTotal":0,"filesDone":1,"filesTotal":4})",
       "复制  25%  1/4 项  0 B/0 B"},
      {R"({"action":"export","bytesDone":524288000,"bytesTotal":524288000,"filesDone":7,"filesTotal":7})",
       "导出 100%  7/7 项  500.0 MB/500.0 MB"},
      // Never past the whole, even when a file grew on the way.
      {R"({"action":"export","bytesDone":3221225472,"bytesTotal":2147483648,"filesDone":2,"filesTotal":2})",
       "导出 100%  2/2 项  3.0 GB/2.0 GB"},
      {R"({"bytesDone":1})", ""},
      {"not json", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(progressLine(c.data), c.line) << c.data;
}

}  // namespace
}  // namespace lumoset
