// The background threads of one owner: started on the owner's thread, joined when the owner
// goes away. Finished threads are joined whenever a new one starts, so the set stays small.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <thread>

namespace sail {

class taskSet {
 public:
  taskSet() = default;
  taskSet(const taskSet&) = delete;
  taskSet& operator=(const taskSet&) = delete;
  ~taskSet() { joinAll(); }

  // Runs `work` on a new thread.
  void start(std::function<void()> work);
  // Waits for every thread; the work must be on its way out (cancelled, closed) already.
  void joinAll();

 private:
  struct task {
    std::atomic<bool> finished{false};
    std::jthread thread;
  };
  void reapFinished();
  void launch(std::function<void()> work);

  std::list<task> tasks_;
};

}  // namespace sail
