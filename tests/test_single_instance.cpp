// One window per working directory: the claim, a later copy's request reaching the holder,
// other directories, a holder that ends or does not answer, and requests the holder refuses.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/single_instance.h"

namespace lumoset {
namespace {

using platform::DirectoryClaim;
using State = DirectoryClaim::State;

// Directories that exist nowhere: the claim is about the name, not the directory's content,
// and a unique prefix keeps concurrent runs of this test apart.
std::string dir(const std::string& name) { return "/lumoset-claim-test/" + std::to_string(::getpid()) + "/" + name; }

class Requests {
 public:
  bool operator()(const std::string& id) {
    std::lock_guard lock(mutex_);
    ids_.push_back(id);
    return true;
  }
  std::vector<std::string> ids() {
    std::lock_guard lock(mutex_);
    return ids_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> ids_;
};

// Sends raw bytes to a claim's socket as a later copy would, and answers the reply.
std::string rawRequest(const std::string& directory, const std::string& bytes) {
  const std::string name = DirectoryClaim::socketName(::getuid(), directory);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_GE(fd, 0);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length), 0) << std::strerror(errno);
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  ::shutdown(fd, SHUT_WR);
  std::string reply;
  char buffer[256];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return reply;
}

TEST(DirectoryClaim, ALaterCopyInTheSameDirectoryHandsItsRequestToTheHolder) {
  Requests requests;
  auto first = DirectoryClaim::claim(dir("a"), "");
  ASSERT_EQ(first->state(), State::Held) << first->note();
  first->serve(std::ref(requests));

  for (const std::string id : {"lumoset-1_TIME42", "", "with blanks and \xe4\xb8\xad"}) {
    auto later = DirectoryClaim::claim(dir("a"), id);
    EXPECT_EQ(later->state(), State::Forwarded) << later->note();
    EXPECT_EQ(later->note(), "");
  }
  // Each request was handed on before it was answered.
  EXPECT_EQ(requests.ids(), (std::vector<std::string>{"lumoset-1_TIME42", "", "with blanks and \xe4\xb8\xad"}));
}

TEST(DirectoryClaim, EveryDirectoryHasAClaimOfItsOwn) {
  Requests requests;
  auto a = DirectoryClaim::claim(dir("a"), "");
  ASSERT_EQ(a->state(), State::Held);
  a->serve(std::ref(requests));
  for (const char* other : {"b", "a/sub", "A", "a "}) {
    auto claim = DirectoryClaim::claim(dir(other), "");
    EXPECT_EQ(claim->state(), State::Held) << other << ": " << claim->note();
  }
  EXPECT_TRUE(requests.ids().empty());
}

TEST(DirectoryClaim, TheClaimGoesWithItsHolder) {
  {
    auto first = DirectoryClaim::claim(dir("gone"), "");
    ASSERT_EQ(first->state(), State::Held);
    first->serve([](const std::string&) { return true; });
  }
  auto next = DirectoryClaim::claim(dir("gone"), "");
  EXPECT_EQ(next->state(), State::Held) << next->note();
}

TEST(DirectoryClaim, AHolderThatDoesNotAnswerLeavesTheLaterCopyUnclaimed) {
  auto silent = DirectoryClaim::claim(dir("silent"), "");  // never serves
  ASSERT_EQ(silent->state(), State::Held);
  const auto start = std::chrono::steady_clock::now();
  auto later = DirectoryClaim::claim(dir("silent"), "", 300);
  EXPECT_EQ(later->state(), State::Unclaimed);
  EXPECT_EQ(later->note(), "the copy holding the directory did not answer");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(DirectoryClaim, ALaterCopyWaitsForAHolderThatIsEndingAndThenHoldsTheClaim) {
  auto ending = DirectoryClaim::claim(dir("ending"), "");
  ASSERT_EQ(ending->state(), State::Held);
  std::atomic<int> asked{0};
  ending->serve([&](const std::string&) {
    ++asked;
    return false;  // the window is gone; this copy is about to end
  });
  std::thread end([&] {
    while (asked < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ending.reset();
  });
  auto later = DirectoryClaim::claim(dir("ending"), "");
  end.join();
  EXPECT_EQ(later->state(), State::Held) << later->note();
  EXPECT_GE(asked.load(), 2);
}

TEST(DirectoryClaim, AHolderThatStaysEndingLeavesTheLaterCopyUnclaimedInTime) {
  auto ending = DirectoryClaim::claim(dir("stuck"), "");
  ASSERT_EQ(ending->state(), State::Held);
  ending->serve([](const std::string&) { return false; });
  const auto start = std::chrono::steady_clock::now();
  auto later = DirectoryClaim::claim(dir("stuck"), "", 300);
  EXPECT_EQ(later->state(), State::Unclaimed);
  EXPECT_EQ(later->note(), "the copy holding the directory is ending");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(DirectoryClaim, TheHolderAnswersOnlyRequestsForItsOwnDirectory) {
  Requests requests;
  auto holder = DirectoryClaim::claim(dir("mine"), "");
  ASSERT_EQ(holder->state(), State::Held);
  holder->serve(std::ref(requests));

  const std::string present("present\0", 8);
  // The same socket name reached with another directory's path (a hash collision).
  EXPECT_EQ(rawRequest(dir("mine"), present + dir("theirs") + std::string("\0id\0", 4)), "other");
  // Requests that are not whole are dropped without an answer.
  EXPECT_EQ(rawRequest(dir("mine"), "hello"), "");
  EXPECT_EQ(rawRequest(dir("mine"), present + dir("mine")), "");
  EXPECT_EQ(rawRequest(dir("mine"), std::string("show\0", 5) + dir("mine") + std::string("\0\0", 2)), "");
  EXPECT_EQ(rawRequest(dir("mine"), present + dir("mine") + std::string("\0id\0extra", 9)), "");
  EXPECT_TRUE(requests.ids().empty());

  // And it goes on answering.
  EXPECT_EQ(rawRequest(dir("mine"), present + dir("mine") + std::string("\0id\0", 4)), "presented");
  EXPECT_EQ(requests.ids(), std::vector<std::string>{"id"});
}

TEST(DirectoryClaim, SocketNamesDifferByUserAndDirectory) {
  EXPECT_EQ(DirectoryClaim::socketName(1000, "/home/me"), DirectoryClaim::socketName(1000, "/home/me"));
  EXPECT_NE(DirectoryClaim::socketName(1000, "/home/me"), DirectoryClaim::socketName(1001, "/home/me"));
  EXPECT_NE(DirectoryClaim::socketName(1000, "/home/me"), DirectoryClaim::socketName(1000, "/home/me/"));
  EXPECT_TRUE(DirectoryClaim::socketName(1000, "/x").starts_with("lumoset/1000/"));
  // Short enough for any path: a fixed-size hash, not the path.
  EXPECT_EQ(DirectoryClaim::socketName(1000, std::string(4000, 'x')).size(),
            DirectoryClaim::socketName(1000, "/").size());
}

// A link handed to the holder is answered when the user has chosen, however long that takes;
// a holder that is ending, or none, leaves the choice to the later copy.
TEST(DirectoryClaim, ALinkHandedToTheHolderIsAnsweredWithTheUsersChoice) {
  using Outcome = DirectoryClaim::LinkOutcome;
  struct Offer {
    std::string url, id;
    std::function<void(bool)> reply;
  };
  std::mutex mutex;
  std::vector<Offer> offers;
  bool ending = false;
  auto holder = DirectoryClaim::claim(dir("links"), "");
  ASSERT_EQ(holder->state(), State::Held);
  holder->serve({[](const std::string&) { return true; },
                 [&](const std::string& url, const std::string& id, std::function<void(bool)> reply) {
                   std::lock_guard lock(mutex);
                   if (ending) return false;
                   offers.push_back({url, id, std::move(reply)});
                   return true;
                 }});
  // The user's answer for the nth offer, given a while after it arrives, from another thread;
  // none: the offer is dropped unanswered, as by a program that ends with the picker open.
  const auto answerLater = [&](std::size_t n, std::optional<bool> opened) {
    return std::thread([&, n, opened] {
      for (;;) {
        {
          std::lock_guard lock(mutex);
          if (offers.size() > n) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::lock_guard lock(mutex);
      if (opened) {
        offers[n].reply(*opened);
      } else {
        offers[n].reply = nullptr;
      }
    });
  };

  struct Case {
    std::optional<bool> opened;
    Outcome outcome;
  };
  const std::string url = "https://example.com/a?b=\"c d\"";
  const Case cases[] = {{true, Outcome::Opened}, {false, Outcome::Declined}, {std::nullopt, Outcome::Failed}};
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(n);
    std::thread user = answerLater(n, cases[n].opened);
    const DirectoryClaim::HandOver handed = DirectoryClaim::handOverLink(dir("links"), "id_TIME7", url);
    user.join();
    EXPECT_EQ(handed.outcome, cases[n].outcome) << handed.note;
    std::lock_guard lock(mutex);
    EXPECT_EQ(offers[n].url, url);
    EXPECT_EQ(offers[n].id, "id_TIME7");
  }

  {
    std::lock_guard lock(mutex);
    ending = true;
  }
  EXPECT_EQ(DirectoryClaim::handOverLink(dir("links"), "", url).outcome, Outcome::NoHolder);
  EXPECT_EQ(DirectoryClaim::handOverLink(dir("nobody"), "", url).outcome, Outcome::NoHolder);
  // The window's own requests are answered as before.
  EXPECT_EQ(DirectoryClaim::claim(dir("links"), "")->state(), State::Forwarded);
}

}  // namespace
}  // namespace lumoset
