// One window per working directory: the claim, a later copy's request reaching the holder,
// other directories, a holder that ends or does not answer, and requests the holder refuses;
// where the claim lives, which another user can neither take first nor refuse us, clients and
// holders that say nothing, and the socket a killed holder left behind.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/single_instance.h"
#include "support/other_user.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

using platform::DirectoryClaim;
using State = DirectoryClaim::State;
namespace fs = std::filesystem;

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

// A client connected to the socket of this user's claim on a directory; -1 when none listens.
int connectToClaim(const std::string& directory) {
  const std::string path = DirectoryClaim::socketPath(directory);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  EXPECT_LT(path.size(), sizeof addr.sun_path) << path;
  std::memcpy(addr.sun_path, path.data(), std::min(path.size(), sizeof addr.sun_path - 1));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_GE(fd, 0);
  timeval tv{5, 0};  // a holder that accepts no one does not hang the test
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
  ::close(fd);
  return -1;
}

// Sends raw bytes to a claim's socket as a later copy would, and answers the reply.
std::string rawRequest(const std::string& directory, const std::string& bytes) {
  const int fd = connectToClaim(directory);
  EXPECT_GE(fd, 0) << std::strerror(errno);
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
  const std::string socket = DirectoryClaim::socketPath(dir("gone"));
  for (const bool served : {true, false}) {
    {
      auto first = DirectoryClaim::claim(dir("gone"), "");
      ASSERT_EQ(first->state(), State::Held) << first->note();
      if (served) first->serve([](const std::string&) { return true; });
    }
    // Its socket's file goes with it too.
    struct stat st {};
    EXPECT_NE(::lstat(socket.c_str(), &st), 0) << socket;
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

TEST(DirectoryClaim, SocketPathsDifferByDirectoryAndLieInTheUsersOwnDirectory) {
  const std::string me = DirectoryClaim::socketPath("/home/me");
  ASSERT_FALSE(me.empty());
  EXPECT_EQ(DirectoryClaim::socketPath("/home/me"), me);
  EXPECT_NE(DirectoryClaim::socketPath("/home/me/"), me);
  EXPECT_NE(DirectoryClaim::socketPath("/home/you"), me);
  // Short enough for any path: a fixed-size hash, not the path.
  EXPECT_EQ(DirectoryClaim::socketPath(std::string(4000, 'x')).size(), DirectoryClaim::socketPath("/").size());
  // In a directory that only this user may enter.
  struct stat st {};
  const std::string parent = me.substr(0, me.rfind('/'));
  ASSERT_EQ(::lstat(parent.c_str(), &st), 0) << parent;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(st.st_mode & 07777, 0700u);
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

// The claim holder program (support/claim_holder.cpp) run as this user in the background,
// ended with SIGKILL when the handle goes: what a holder leaves when it is killed.
class ClaimHolderRun {
 public:
  explicit ClaimHolderRun(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      std::vector<char*> argv{const_cast<char*>(LUMOSET_CLAIM_HOLDER)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(LUMOSET_CLAIM_HOLDER, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~ClaimHolderRun() {
    kill();
    if (out_ >= 0) ::close(out_);
  }
  ClaimHolderRun(const ClaimHolderRun&) = delete;
  ClaimHolderRun& operator=(const ClaimHolderRun&) = delete;

  // The next line it writes, without its newline; what there is when it ends first.
  std::string line() {
    std::string text;
    char c;
    while (::read(out_, &c, 1) == 1 && c != '\n') text.push_back(c);
    return text;
  }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// Whether something listens under an abstract socket name.
bool abstractNameListens(const std::string& name) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const bool listens = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0;
  ::close(fd);
  return listens;
}

const char kLink[] = "https://example.com/handed";

// A holder as the window is: each request recorded, each link opened at once (the choice told
// before the holder has said that it offered the link).
void serveAsTheWindow(DirectoryClaim& holder, Requests& requests) {
  holder.serve({std::ref(requests), [](const std::string&, const std::string&, std::function<void(bool)> reply) {
                  reply(true);
                  return true;
                }});
}

TEST(DirectoryClaim, AnotherUserCannotTakeTheClaimFirst) {
  LUMOSET_OTHER_USER(other);
  const std::string directory = dir("taken");
  const std::string socket = DirectoryClaim::socketPath(directory);
  ASSERT_FALSE(socket.empty());
  testsupport::OtherUser::letThrough(LUMOSET_CLAIM_HOLDER);

  // The socket's own path: its directory keeps the other user out.
  const testsupport::ProgramRun bound = other.run(LUMOSET_CLAIM_HOLDER, {"bind", socket});
  EXPECT_NE(bound.status, 0) << bound.out;
  EXPECT_THAT(bound.out, ::testing::HasSubstr("Permission denied"));
  struct stat st {};
  EXPECT_NE(::lstat(socket.c_str(), &st), 0);
  // The abstract name that once was the claim, which anyone may bind.
  const std::string hash = socket.substr(socket.rfind('-') + 1);
  const std::string abstract = "lumoset/" + std::to_string(::getuid()) + "/" + hash;
  testsupport::OtherUserProcess squatter = other.start(LUMOSET_CLAIM_HOLDER, {"bind", "@" + abstract});
  for (int wait = 0; wait < 200 && !abstractNameListens(abstract); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(abstractNameListens(abstract));

  Requests requests;
  auto first = DirectoryClaim::claim(directory, "");
  ASSERT_EQ(first->state(), State::Held) << first->note();
  serveAsTheWindow(*first, requests);
  auto later = DirectoryClaim::claim(directory, "id_TIME1");
  EXPECT_EQ(later->state(), State::Forwarded) << later->note();
  EXPECT_EQ(requests.ids(), std::vector<std::string>{"id_TIME1"});
  const DirectoryClaim::HandOver handed = DirectoryClaim::handOverLink(directory, "", kLink);
  EXPECT_EQ(handed.outcome, DirectoryClaim::LinkOutcome::Opened) << handed.note;
}

// A TMPDIR of the sandbox's as /tmp is (mode 1777, reachable by another user) and no desktop
// runtime directory, so that the claim's directory falls back below it; its path.
std::string sharedTmpWithoutRuntimeDirectory(testsupport::Sandbox& sandbox) {
  const std::string tmp = (sandbox.root() / "tmp").string();
  fs::create_directory(tmp);
  ::chmod(tmp.c_str(), 01777);
  testsupport::OtherUser::letThrough(tmp + "/x");
  sandbox.set("TMPDIR", tmp);
  sandbox.setText("XDG_RUNTIME_DIR", "");
  return tmp;
}

// Where the desktop gives no runtime directory, the claim's directory is made under TMPDIR;
// one that was there first and is not this user's alone is refused, and nothing is made in it.
TEST(DirectoryClaim, AFallbackDirectoryThatIsNotTheUsersAloneIsRefused) {
  LUMOSET_OTHER_USER(other);
  struct Case {
    const char* name;
    // Puts something at `own` in `tmp`.
    std::function<void(const std::string& tmp, const std::string& own)> before;
    const char* why;
  };
  const auto as = [&](const std::string& command) {
    const testsupport::ProgramRun run = other.shell(command);
    EXPECT_EQ(run.status, 0) << command << ": " << run.err;
  };
  const Case cases[] = {
      {"another user's directory, open to all", [&](auto&, auto& own) { as("mkdir -m 777 " + own); },
       "owned by another user"},
      {"another user's directory, private", [&](auto&, auto& own) { as("mkdir -m 700 " + own); },
       "owned by another user"},
      {"another user's link to a directory of theirs",
       [&](auto& tmp, auto& own) { as("mkdir -m 777 " + tmp + "/theirs && ln -s " + tmp + "/theirs " + own); },
       "a symbolic link"},
      {"another user's link to a private directory of this user's",
       [&](auto& tmp, auto& own) {
         ASSERT_EQ(::mkdir((tmp + "/mine").c_str(), 0700), 0);
         as("ln -s " + tmp + "/mine " + own);
       },
       "a symbolic link"},
      {"another user's file", [&](auto&, auto& own) { as("touch " + own); }, "not a directory"},
      {"this user's directory, open to others",
       [&](auto&, auto& own) {
         ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
         ::chmod(own.c_str(), 0755);
       },
       "open to other users"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::Sandbox sandbox;
    const std::string tmp = sharedTmpWithoutRuntimeDirectory(sandbox);
    sandbox.setText("HOME", "");  // no cache directory of the user's either
    const std::string own = tmp + "/lumoset-" + std::to_string(::getuid());
    c.before(tmp, own);
    const std::vector<std::string> made = testsupport::treeOf(tmp);

    auto claim = DirectoryClaim::claim(dir("fallback"), "");
    EXPECT_EQ(claim->state(), State::Unclaimed);
    EXPECT_THAT(claim->note(), ::testing::HasSubstr(own + " is refused: " + c.why));
    EXPECT_EQ(DirectoryClaim::handOverLink(dir("fallback"), "", kLink).outcome, DirectoryClaim::LinkOutcome::NoHolder);
    EXPECT_EQ(DirectoryClaim::socketPath(dir("fallback")), "");
    EXPECT_EQ(testsupport::treeOf(tmp), made);
  }

  // With nothing there first, the directory is made, the user's alone, and holds the claim;
  // whatever the umask, the claim's socket is one its user can reach.
  testsupport::Sandbox sandbox;
  const std::string tmp = sharedTmpWithoutRuntimeDirectory(sandbox);
  sandbox.setText("HOME", "");
  const testsupport::UmaskGuard closed(0777);
  auto claim = DirectoryClaim::claim(dir("fallback"), "");
  ASSERT_EQ(claim->state(), State::Held) << claim->note();
  const std::string own = tmp + "/lumoset-" + std::to_string(::getuid());
  const std::string socket = DirectoryClaim::socketPath(dir("fallback"));
  EXPECT_EQ(socket.rfind(own + "/", 0), 0u) << socket;
  for (const auto& [path, mode] : {std::pair{own, 0700u}, std::pair{socket, 0600u}}) {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_uid, ::getuid()) << path;
    EXPECT_EQ(st.st_mode & 07777, mode) << path;
  }
}

// Without the desktop's runtime directory, the claim lives in the user's cache directory, in
// the user's home: another user who made the shared fallback in TMPDIR first takes nothing.
TEST(DirectoryClaim, WithoutARuntimeDirectoryTheCacheDirectoryHoldsTheClaimWhateverOthersMadeInTmp) {
  LUMOSET_OTHER_USER(other);
  testsupport::Sandbox sandbox;
  const std::string tmp = sharedTmpWithoutRuntimeDirectory(sandbox);
  const std::string taken = tmp + "/lumoset-" + std::to_string(::getuid());
  ASSERT_EQ(other.shell("mkdir -m 777 " + taken).status, 0);
  const std::string home = (sandbox.root() / "home").string();
  fs::create_directories(home);
  ::chmod(home.c_str(), 0755);

  Requests requests;
  auto claim = DirectoryClaim::claim(dir("cache"), "");
  ASSERT_EQ(claim->state(), State::Held) << claim->note();
  serveAsTheWindow(*claim, requests);
  const std::string own = home + "/.cache/lumoset-" + std::to_string(::getuid());
  const std::string socket = DirectoryClaim::socketPath(dir("cache"));
  EXPECT_EQ(socket.rfind(own + "/", 0), 0u) << socket;
  struct stat st {};
  ASSERT_EQ(::lstat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  auto later = DirectoryClaim::claim(dir("cache"), "id");
  EXPECT_EQ(later->state(), State::Forwarded) << later->note();
  EXPECT_EQ(requests.ids(), std::vector<std::string>{"id"});
  EXPECT_TRUE(testsupport::treeOf(taken).empty());

  // A cache directory others may write in is passed over for the fallback (refused here,
  // since the other user made it).
  claim.reset();
  later.reset();
  ::chmod((home + "/.cache").c_str(), 0777);
  auto refused = DirectoryClaim::claim(dir("cache"), "");
  EXPECT_EQ(refused->state(), State::Unclaimed);
  EXPECT_THAT(refused->note(), ::testing::HasSubstr(taken + " is refused: owned by another user"));
}

TEST(DirectoryClaim, TheDesktopsRuntimeDirectoryIsUsedOnlyWhenItIsTheUsersAlone) {
  testsupport::Sandbox sandbox;
  const std::string root = sandbox.root().string();
  sandbox.set("TMPDIR", root);
  sandbox.setText("HOME", "");
  const std::string fallback = root + "/lumoset-" + std::to_string(::getuid());
  struct Case {
    const char* name;
    std::string runtime;
    std::function<bool()> make;  // false: cannot be made here (not root)
    bool used;
  };
  const Case cases[] = {
      {"this user's, private", root + "/private", [&] { return ::mkdir((root + "/private").c_str(), 0700) == 0; },
       true},
      {"this user's, open to others", root + "/open",
       [&] { return ::mkdir((root + "/open").c_str(), 0700) == 0 && ::chmod((root + "/open").c_str(), 0711) == 0; },
       false},
      {"another user's, private", root + "/theirs",
       [&] {
         return ::mkdir((root + "/theirs").c_str(), 0700) == 0 &&
                ::chown((root + "/theirs").c_str(), 65534, 65534) == 0;
       },
       false},
      {"a link to this user's private directory", root + "/link",
       [&] { return ::symlink((root + "/private").c_str(), (root + "/link").c_str()) == 0; }, false},
      {"missing", root + "/missing", [] { return true; }, false},
      {"a relative path", "private", [] { return true; }, false},
      {"empty", "", [] { return true; }, false},
  };
  fs::current_path(root);  // where the relative path would name the private directory
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.make()) {
      // Another user's directory is made by root only.
      if (::geteuid() != 0) continue;
      ADD_FAILURE() << "cannot be made: " << std::strerror(errno);
      continue;
    }
    sandbox.setText("XDG_RUNTIME_DIR", c.runtime);
    const std::string socket = DirectoryClaim::socketPath("/somewhere");
    EXPECT_EQ(socket.substr(0, socket.rfind('/')), c.used ? c.runtime : fallback);
  }
}

TEST(DirectoryClaim, ClientsThatSayNothingHoldUpNoOtherRequest) {
  Requests requests;
  auto holder = DirectoryClaim::claim(dir("busy"), "");
  ASSERT_EQ(holder->state(), State::Held) << holder->note();
  serveAsTheWindow(*holder, requests);
  // More of them than the holder reads at once; one says half a request.
  std::vector<int> silent;
  for (int n = 0; n < 80; ++n) {
    silent.push_back(connectToClaim(dir("busy")));
    ASSERT_GE(silent.back(), 0) << n;
  }
  ::send(silent.front(), "present\0", 8, MSG_NOSIGNAL);

  auto later = DirectoryClaim::claim(dir("busy"), "id");
  EXPECT_EQ(later->state(), State::Forwarded) << later->note();
  const DirectoryClaim::HandOver handed = DirectoryClaim::handOverLink(dir("busy"), "", kLink);
  EXPECT_EQ(handed.outcome, DirectoryClaim::LinkOutcome::Opened) << handed.note;
  EXPECT_EQ(requests.ids(), std::vector<std::string>{"id"});
  for (int fd : silent) ::close(fd);
}

// A holder that takes the connection and never answers: one that does not serve (the system
// accepts for it), and a program that accepts and keeps the connection without a word.
TEST(DirectoryClaim, ALinkForAHolderThatNeverAnswersFailsRatherThanWaits) {
  const std::string directory = dir("mute");
  {
    auto mute = DirectoryClaim::claim(directory, "");
    ASSERT_EQ(mute->state(), State::Held);
    const DirectoryClaim::HandOver handed = DirectoryClaim::handOverLink(directory, "", kLink);
    EXPECT_EQ(handed.outcome, DirectoryClaim::LinkOutcome::Failed);
    EXPECT_EQ(handed.note, "the copy holding the directory did not answer");
  }
  const std::string socket = DirectoryClaim::socketPath(directory);
  ClaimHolderRun mute({"bind", socket});
  ASSERT_EQ(mute.line(), socket + ": bound");
  const DirectoryClaim::HandOver handed = DirectoryClaim::handOverLink(directory, "", kLink);
  EXPECT_EQ(handed.outcome, DirectoryClaim::LinkOutcome::Failed);
  EXPECT_EQ(handed.note, "the copy holding the directory did not answer");
  auto later = DirectoryClaim::claim(directory, "", 300);
  EXPECT_EQ(later->state(), State::Unclaimed);
  EXPECT_EQ(later->note(), "the copy holding the directory did not answer");
  mute.kill();
  ::unlink(socket.c_str());
}

TEST(DirectoryClaim, AClaimLeftByAKilledHolderGoesToOneOfTheCopiesStartedNext) {
  const std::string directory = dir("killed");
  const std::string socket = DirectoryClaim::socketPath(directory);
  ClaimHolderRun killed({"hold", directory});
  ASSERT_EQ(killed.line(), "held");
  EXPECT_EQ(DirectoryClaim::claim(directory, "")->state(), State::Forwarded);
  killed.kill();
  struct stat st {};
  ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(DirectoryClaim::handOverLink(directory, "", kLink).outcome, DirectoryClaim::LinkOutcome::NoHolder);

  // Copies started together: one takes the name over, the others hand their requests to it.
  constexpr int kCopies = 8;
  Requests requests;
  std::vector<std::unique_ptr<DirectoryClaim>> claims(kCopies);
  std::atomic<int> started{0};
  std::vector<std::thread> copies;
  for (int n = 0; n < kCopies; ++n) {
    copies.emplace_back([&, n] {
      ++started;
      while (started < kCopies) std::this_thread::yield();
      claims[n] = DirectoryClaim::claim(directory, std::to_string(n));
      if (claims[n]->state() == State::Held) serveAsTheWindow(*claims[n], requests);
    });
  }
  for (std::thread& copy : copies) copy.join();
  int held = 0, forwarded = 0;
  for (const auto& claim : claims) {
    held += claim->state() == State::Held;
    forwarded += claim->state() == State::Forwarded;
  }
  EXPECT_EQ(held, 1);
  EXPECT_EQ(forwarded, kCopies - 1);
  EXPECT_EQ(requests.ids().size(), static_cast<std::size_t>(kCopies - 1));
}

}  // namespace
}  // namespace lumoset
