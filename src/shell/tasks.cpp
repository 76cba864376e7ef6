#include "shell/tasks.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace lumoset::shell {

// One thread, idle or at work. An idle thread waits on its own condition for a task handed to
// it directly, so each task gets a thread of its own and none waits behind another.
struct PoolWorker {
  std::thread thread;
  std::condition_variable wake;
  std::function<void()> task;  // handed over while idle
  bool working = true;
  bool ended = false;
};

struct TaskPool::State {
  std::mutex mutex;
  std::condition_variable changed;  // a task finished or a thread ended
  std::list<PoolWorker> workers;    // every thread not yet joined; addresses stay put
  std::vector<PoolWorker*> idle;    // the most recently idle last: it is the warmest
  std::size_t busy = 0;             // tasks started and not finished
  bool closing = false;
  std::chrono::milliseconds linger;

  void work(PoolWorker& self, std::function<void()> task) {
    for (;;) {
      task();
      task = nullptr;  // what it captured goes before the thread waits
      std::unique_lock lock(mutex);
      --busy;
      self.working = false;
      changed.notify_all();
      if (!closing) {
        idle.push_back(&self);
        self.wake.wait_for(lock, linger, [&] { return self.task || closing; });
        if (self.task) {
          task = std::move(self.task);
          self.task = nullptr;
          self.working = true;
          continue;
        }
        // Still listed as idle (nobody handed it a task): it leaves the list and ends.
        std::erase(idle, &self);
      }
      self.ended = true;
      changed.notify_all();
      return;
    }
  }

  // Joins the threads that have ended. Each set `ended` under the lock and touches nothing of
  // the pool after that.
  void reapEnded() {
    for (auto it = workers.begin(); it != workers.end();) {
      if (it->ended) {
        if (it->thread.joinable()) it->thread.join();
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
  }
};

TaskPool::TaskPool(std::chrono::milliseconds linger) : state_(std::make_shared<State>()) { state_->linger = linger; }

TaskPool::~TaskPool() { stop(std::chrono::milliseconds(0)); }

bool TaskPool::run(std::function<void()> task) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  if (s.closing) return false;
  s.reapEnded();
  ++s.busy;
  if (!s.idle.empty()) {
    PoolWorker* worker = s.idle.back();
    s.idle.pop_back();
    worker->task = std::move(task);
    worker->working = true;
    worker->wake.notify_one();
    return true;
  }
  PoolWorker& worker = s.workers.emplace_back();
  // The thread holds the state, so it can finish its task after the pool has gone.
  worker.thread = std::thread(
      [state = state_, &worker, task = std::move(task)]() mutable { state->work(worker, std::move(task)); });
  return true;
}

bool TaskPool::stop(std::chrono::milliseconds grace) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  s.closing = true;
  for (PoolWorker* worker : s.idle) worker->wake.notify_one();
  const bool finished = s.changed.wait_for(lock, grace, [&] { return s.busy == 0; });
  // Idle threads end at once; wait for them, not for those still at work.
  s.changed.wait(lock, [&] {
    for (const PoolWorker& worker : s.workers) {
      if (!worker.ended && !worker.working) return false;
    }
    return true;
  });
  s.reapEnded();
  // A thread still at work keeps its entry, which it uses until it ends.
  for (PoolWorker& worker : s.workers) {
    if (worker.thread.joinable()) worker.thread.detach();
  }
  return finished;
}

}  // namespace lumoset::shell
