// Jobs run one after another on a thread of their own, so that whoever hands a job over never
// waits for it: for calls that can hold their thread for long (a system service, a bus) and that
// the thread which asks for them, such as a window's, must not wait for.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace sail {

class serialWorker {
 public:
  serialWorker() = default;
  // Runs the jobs still queued, then ends the thread.
  ~serialWorker();
  serialWorker(const serialWorker&) = delete;
  serialWorker& operator=(const serialWorker&) = delete;

  // Queues `job` behind the others and returns at once; the thread starts with the first job.
  void post(std::function<void()> job);
  // Waits until every job posted so far has run.
  void settle();

 private:
  void runQueued(std::stop_token stop);

  std::mutex mu_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;
  std::condition_variable_any wake_;
  std::jthread worker_;
};

}  // namespace sail
