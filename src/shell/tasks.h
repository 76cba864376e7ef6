#pragma once
// The pool the shell's tasks run on.
#include <chrono>
#include <functional>
#include <memory>

namespace lumoset::shell {

// Runs every task it is given on a thread of its own at once, so one slow task delays only
// itself and there is no bound on how many run together. Threads are kept for the next task:
// a task goes to an idle thread when there is one, otherwise a new thread starts. A thread
// that stays idle for `linger` ends.
class TaskPool {
 public:
  explicit TaskPool(std::chrono::milliseconds linger = std::chrono::seconds(10));
  // stop(0): idle threads end and are joined; a thread still running a task is left to end
  // after it.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Starts the task; false (and the task dropped) once the pool has stopped.
  bool run(std::function<void()> task);

  // Takes no more tasks, waits up to `grace` for the running ones to finish, then ends the
  // idle threads and joins every thread that has ended. True when no task was left running;
  // the thread of a task still running is left to end on its own after it.
  bool stop(std::chrono::milliseconds grace);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace lumoset::shell
