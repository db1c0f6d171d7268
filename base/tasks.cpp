/*
 * Runs each piece of work on its own thread and joins finished ones whenever another starts.
 */
#include "base/tasks.h"

namespace sail {

void taskSet::start(std::function<void()> work) {
  reapFinished();
  launch(std::move(work));
}

void taskSet::launch(std::function<void()> work) {
  task& t = tasks_.emplace_back();
  // The thread keeps a reference to its task's flag, so the task must stay in place until joined.
  t.thread = std::jthread([&finished = t.finished, work = std::move(work)] {
    work();
    finished.store(true);
  });
}

void taskSet::joinAll() {
  for (task& t : tasks_) {
    if (t.thread.joinable()) t.thread.join();
  }
  tasks_.clear();
}

void taskSet::reapFinished() {
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->finished.load()) {
      it->thread.join();  // the work has returned: the thread is ending
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace sail
