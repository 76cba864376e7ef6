// One window per working directory on Windows (platform/single_instance.h): the claim's mutex
// and the holder's message-only window, and links handed to the holder with their answers
// coming back through the requester's pipe. A later copy is played by another thread of this
// process, which owns no mutex the holder's thread owns, just as another process would not.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

using Outcome = DirectoryClaim::LinkOutcome;

// What a holder's onOpen was handed.
struct Offered {
  std::string url;
  std::string startupId;
};

// Hands the link over from another thread, as `lumoset open` would from another process.
DirectoryClaim::HandOver handOver(const std::string& directory, const std::string& url,
                                  const std::string& startupId = "") {
  return std::async(std::launch::async, [&] { return DirectoryClaim::handOverLink(directory, startupId, url); }).get();
}

TEST_F(DirectoryClaimWin32, ALinkHandedOverReachesTheHolderAndItsUsersChoiceComesBack) {
  const std::string directory = u8string(work());
  const std::unique_ptr<DirectoryClaim> holder = DirectoryClaim::claim(directory, "");
  ASSERT_EQ(holder->state(), State::Held) << holder->note();
  std::mutex mutex;
  std::vector<Offered> offered;
  bool choice = false;
  holder->serve({[](const std::string&) { return true; },
                 [&](const std::string& url, const std::string& id, std::function<void(bool)> reply) {
                   std::lock_guard lock(mutex);
                   offered.push_back({url, id});
                   // The user chooses later, on another thread.
                   std::thread([reply = std::move(reply), opened = choice] {
                     std::this_thread::sleep_for(std::chrono::milliseconds(100));
                     reply(opened);
                     reply(!opened);  // told once: a second reply goes nowhere
                   }).detach();
                   return true;
                 }});

  const struct {
    std::string url;
    bool opened;
  } cases[] = {
      {"https://例子.测试/路径?q=中文#片段", true},
      {"https://example.com/a b/c d?x=1 2", false},
      {R"(https://example.com/?q="quoted" 'single' \back\ %22)", true},
      {"file:///C:/Users/名字/My Documents/page.html", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    {
      std::lock_guard lock(mutex);
      choice = c.opened;
      offered.clear();
    }
    const DirectoryClaim::HandOver handed = handOver(directory, c.url, "startup-7");
    EXPECT_EQ(handed.outcome, c.opened ? Outcome::Opened : Outcome::Declined) << handed.note;
    EXPECT_EQ(handed.note, "");
    std::lock_guard lock(mutex);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].url, c.url);
    EXPECT_EQ(offered[0].startupId, "startup-7");
  }

  // The directory as written another way is the same claim.
  std::string slashes = directory;
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  {
    std::lock_guard lock(mutex);
    choice = true;
  }
  EXPECT_EQ(handOver(slashes + "/", "https://example.com/").outcome, Outcome::Opened);
}

TEST_F(DirectoryClaimWin32, ALinkGoesNowhereWithoutAHolderThatTakesIt) {
  const std::string directory = u8string(work());
  // Nobody holds the directory, or it is not there at all.
  EXPECT_EQ(handOver(directory, "https://example.com/").outcome, Outcome::NoHolder);
  EXPECT_EQ(handOver(u8string(root() / "missing"), "https://example.com/").outcome, Outcome::NoHolder);

  // A holder that is ending takes no link: the command shows its own picker.
  std::unique_ptr<DirectoryClaim> holder = DirectoryClaim::claim(directory, "");
  ASSERT_EQ(holder->state(), State::Held);
  std::atomic<int> asked{0};
  std::function<void(bool)> kept;
  std::mutex mutex;
  bool ending = true;
  holder->serve({[](const std::string&) { return true; },
                 [&](const std::string&, const std::string&, std::function<void(bool)> reply) {
                   ++asked;
                   std::lock_guard lock(mutex);
                   if (ending) return false;
                   kept = std::move(reply);
                   return true;
                 }});
  EXPECT_EQ(handOver(directory, "https://example.com/").outcome, Outcome::NoHolder);
  EXPECT_EQ(asked, 1);

  // A holder that ends while the user chooses: the caller is not left waiting.
  {
    std::lock_guard lock(mutex);
    ending = false;
  }
  std::future<DirectoryClaim::HandOver> waiting = std::async(
      std::launch::async, [&] { return DirectoryClaim::handOverLink(directory, "", "https://example.com/"); });
  for (int i = 0; i < 500 && asked < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(asked, 2);
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  {
    std::lock_guard lock(mutex);
    kept = nullptr;  // its reply goes with it, never told
  }
  const DirectoryClaim::HandOver ended = waiting.get();
  EXPECT_EQ(ended.outcome, Outcome::Failed);
  EXPECT_THAT(ended.note, HasSubstr("ended before the link was opened"));

  // Once the holder has let go of the directory, nobody holds it.
  holder.reset();
  EXPECT_EQ(handOver(directory, "https://example.com/").outcome, Outcome::NoHolder);
}

TEST_F(DirectoryClaimWin32, ALinkHandedToACopyThatIsStartingWaitsForItsWindow) {
  const std::string directory = u8string(work());
  const std::unique_ptr<DirectoryClaim> holder = DirectoryClaim::claim(directory, "");
  ASSERT_EQ(holder->state(), State::Held);
  // Claimed, but not yet answering: its window comes with serve.
  std::future<DirectoryClaim::HandOver> waiting = std::async(
      std::launch::async, [&] { return DirectoryClaim::handOverLink(directory, "", "https://example.com/"); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  holder->serve({[](const std::string&) { return true; },
                 [](const std::string&, const std::string&, std::function<void(bool)> reply) {
                   reply(true);
                   return true;
                 }});
  EXPECT_EQ(waiting.get().outcome, Outcome::Opened);
}
}  // namespace
}  // namespace lumoset::platform
