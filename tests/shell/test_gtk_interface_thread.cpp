// Requests of other threads taken on GTK's interface thread (shell/gtk/interface_thread.h),
// against a thread of the test's own that runs GLib's default main loop, as the window
// program's interface thread does; no display needed.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/interface_thread.h"

namespace {

using lumoset::shell::gtk::askInterfaceThread;

// The default main context's loop, run on a thread of its own for the life of the fixture.
class InterfaceThread : public ::testing::Test {
 protected:
  InterfaceThread() : loop_(g_main_loop_new(nullptr, FALSE)), thread_([this] { g_main_loop_run(loop_); }) {}
  ~InterfaceThread() override {
    // The loop ends from within itself, once it runs.
    askInterfaceThread([this] {
      g_main_loop_quit(loop_);
      return true;
    });
    thread_.join();
    g_main_loop_unref(loop_);
  }

  std::thread::id loopThread() const { return thread_.get_id(); }

 private:
  GMainLoop* loop_;
  std::thread thread_;
};

TEST_F(InterfaceThread, EachRequestIsTakenThereInTurnAndItsAnswerComesBack) {
  struct Case {
    std::string name;
    bool answer;
  };
  const std::vector<Case> cases = {{"taken", true}, {"refused", false}, {"taken again", true}};
  std::vector<std::string> taken;
  for (const Case& c : cases) {
    std::thread::id where;
    EXPECT_EQ(askInterfaceThread([&] {
                where = std::this_thread::get_id();
                taken.push_back(c.name);
                return c.answer;
              }),
              c.answer)
        << c.name;
    EXPECT_EQ(where, loopThread()) << c.name;
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"taken", "refused", "taken again"}));
}

TEST_F(InterfaceThread, RequestsFromSeveralThreadsAtOnceAreEachTakenOnce) {
  std::vector<int> taken;  // only the interface thread writes it
  std::vector<std::thread> askers;
  std::vector<char> answered(8, 0);
  for (int i = 0; i < 8; ++i) {
    askers.emplace_back([&, i] {
      answered[i] = askInterfaceThread([&, i] {
        taken.push_back(i);
        return true;
      });
    });
  }
  for (std::thread& asker : askers) asker.join();
  EXPECT_EQ(answered, std::vector<char>(8, 1));
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
