// One window per working directory on Windows (platform/single_instance.h): the claim's mutex
// and the holder's message-only window. A later copy is played by another thread of this
// process, which owns no mutex the holder's thread owns, just as another process would not.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/single_instance.h"
#include "support/sandbox.h"

namespace lumoset::platform {
namespace {

using ::testing::HasSubstr;
using testsupport::u8string;
namespace fs = std::filesystem;
using State = DirectoryClaim::State;

class DirectoryClaimWin32 : public testsupport::SandboxTest {};

// Claims the directory on a thread of its own, as a later copy would; answers the state and
// keeps the claim until the test ends (a claim that is held stays with its thread's mutex).
class LaterCopy {
 public:
  State claim(const std::string& directory, int timeoutMs = 5000) {
    std::promise<State> state;
    std::future<State> answered = state.get_future();
    std::future<void> release = done_.get_future();
    thread_ = std::thread([this, &state, directory, timeoutMs, release = std::move(release)] {
      claim_ = DirectoryClaim::claim(directory, "", timeoutMs);
      state.set_value(claim_->state());
      release.wait();
      claim_.reset();
    });
    return answered.get();
  }
  ~LaterCopy() {
    if (thread_.joinable()) {
      done_.set_value();
      thread_.join();
    }
  }

 private:
  std::unique_ptr<DirectoryClaim> claim_;
  std::promise<void> done_;
  std::thread thread_;
};

TEST_F(DirectoryClaimWin32, ALaterCopyIsHandedToTheHolderOfItsDirectoryAsItIsWritten) {
  const std::string directory = u8string(work());
  const std::unique_ptr<DirectoryClaim> holder = DirectoryClaim::claim(directory, "");
  ASSERT_EQ(holder->state(), State::Held) << holder->note();
  std::atomic<int> presented{0};
  holder->serve([&](const std::string& startupId) {
    EXPECT_EQ(startupId, "");
    ++presented;
    return true;
  });

  // The same directory however it is written: its case, a trailing separator, '/'.
  std::string upper = directory;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  std::string slashes = directory + "\\";
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  for (const std::string& written : {directory, upper, slashes}) {
    SCOPED_TRACE(written);
    LaterCopy later;
    EXPECT_EQ(later.claim(written), State::Forwarded);
  }
  EXPECT_EQ(presented, 3);

  // Another directory is another claim; one that is not there is none.
  fs::create_directories(root() / "其他");
  LaterCopy elsewhere;
  EXPECT_EQ(elsewhere.claim(u8string(root() / "其他")), State::Held);
  EXPECT_EQ(presented, 3);
  const std::unique_ptr<DirectoryClaim> missing = DirectoryClaim::claim(u8string(root() / "missing"), "");
  EXPECT_EQ(missing->state(), State::Unclaimed);
  EXPECT_THAT(missing->note(), HasSubstr("missing"));
}

TEST_F(DirectoryClaimWin32, GoesToTheNextCopyWhenItsHolderEndsHoweverItEnds) {
  const std::string directory = u8string(work());
  // A holder that is ending answers so; the later copy waits for it to let go, and holds.
  std::unique_ptr<DirectoryClaim> ending = DirectoryClaim::claim(directory, "");
  ASSERT_EQ(ending->state(), State::Held);
  std::promise<void> asked;
  ending->serve([&](const std::string&) {
    asked.set_value();
    return false;
  });
  {
    LaterCopy later;
    std::future<State> state = std::async(std::launch::async, [&] { return later.claim(directory); });
    asked.get_future().wait();
    ending.reset();  // its thread lets go of the mutex
    EXPECT_EQ(state.get(), State::Held);
  }

  // A holder killed with its claim held: its mutex is abandoned, and taken over.
  std::unique_ptr<DirectoryClaim> killed;
  std::thread([&] { killed = DirectoryClaim::claim(directory, ""); }).join();
  ASSERT_EQ(killed->state(), State::Held);
  const std::unique_ptr<DirectoryClaim> next = DirectoryClaim::claim(directory, "", 1000);
  EXPECT_EQ(next->state(), State::Held) << next->note();
}

}  // namespace
}  // namespace lumoset::platform
