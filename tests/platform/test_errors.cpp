// The system's text for an error number, which every failure's message ends with.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/errors.h"

namespace lumoset {
namespace {

TEST(ErrorText, IsTheCLibrarysWordsForTheNumber) {
  const std::pair<int, std::string> cases[] = {
      {ENOENT, "No such file or directory"}, {EACCES, "Permission denied"}, {EEXIST, "File exists"},
      {ENOTDIR, "Not a directory"},          {EISDIR, "Is a directory"},    {ENOSPC, "No space left on device"},
  };
  for (const auto& [err, text] : cases) EXPECT_EQ(platform::errorText(err), text) << err;
}

// Every number, known or not, keeps the text that the standard library's error category
// gives it: messages read the same whichever call made them.
TEST(ErrorText, MatchesTheStandardCategoryForEveryNumber) {
  for (int err = -2; err <= 300; ++err) {
    const std::string text = platform::errorText(err);
    EXPECT_FALSE(text.empty()) << err;
    EXPECT_EQ(text, std::generic_category().message(err)) << err;
  }
  EXPECT_EQ(platform::errorText(123456), std::generic_category().message(123456));
}

}  // namespace
}  // namespace lumoset
