// The Windows status watch left alone: a workspace of 1,000 instances whose running status is
// read once a second, as the window's status column reads it, for a minute; the processor time
// this process used over that minute (GetProcessTimes, user and kernel), as a share of one core.
//
//   status_idle_win32.exe [instances] [seconds]     (bench/windows-idle.sh runs it under Wine)
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "home/home_event.h"
#include "store/conf.h"

namespace {

using namespace lumoset;

// The services' context: nothing is shown or sent; nothing repeats on its own (the bench reads).
class QuietShell final : public Shell {
 public:
  void log(LogLevel, std::string_view) override {}
  DialogResult openFileDialog(const OpenDialogRequest&) override { return {false, {}, "no window"}; }
  void emit(std::string_view, std::string_view) override {}
  void repeat(std::chrono::milliseconds, std::function<void()>) override {}
};

double processSeconds() {
  FILETIME created, exited, kernel, user;
  ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto value = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return value(kernel) + value(user);
}

}  // namespace

int main(int argc, char** argv) {
  const int instances = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("lumoset-idle-" + std::to_string(::GetCurrentProcessId()));
  fs::create_directories(root);
  fs::current_path(root);
  if (!readConfig()) return 1;
  {
    // The services, and the watch with its 1,000 directories, end before the directories go.
    QuietShell shell;
    HomeEvent home;
    home.startup(&shell);
    home.AddWorkspace("w");
    home.SetCurrentWorkspace("w");
    for (int i = 0; i < instances; ++i) home.AddInstance("i" + std::to_string(i));
    // The first read opens the watch on every profile; the next ones find nothing changed.
    home.ListInstanceStatus();
    home.ListInstanceStatus();

    const auto begun = std::chrono::steady_clock::now();
    const double before = processSeconds();
    for (int i = 0; i < seconds; ++i) {
      std::this_thread::sleep_until(begun + std::chrono::seconds(i + 1));
      home.ListInstanceStatus();
    }
    const double used = processSeconds() - before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    std::printf("%d instances, status read once a second for %.1f s: %.3f s of processor time, %.2f %% of one core\n",
                instances, wall, used, 100.0 * used / wall);
  }
  fs::current_path(fs::temp_directory_path());
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
