/*
 * Runs posted jobs in order on one thread, with the queue and the running flag guarded by one
 * mutex.
 */
#include "base/serial_worker.h"

namespace sail {

serialWorker::~serialWorker() {
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
}

void serialWorker::post(std::function<void()> job) {
  std::lock_guard l(mu_);
  jobs_.push_back(std::move(job));
  if (!worker_.joinable()) {
    worker_ = std::jthread([this](std::stop_token stop) { runQueued(stop); });
  }
  wake_.notify_all();
}

void serialWorker::settle() {
  std::unique_lock l(mu_);
  wake_.wait(l, [this] { return jobs_.empty() && !running_; });
}

// Drains the queue, also once asked to stop, so that every posted job runs.
void serialWorker::runQueued(std::stop_token stop) {
  std::unique_lock l(mu_);
  for (;;) {
    // Wakes for a job or a stop request; an empty queue afterwards can only mean stop.
    wake_.wait(l, stop, [this] { return !jobs_.empty(); });
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    // Set before unlocking, so settle cannot take an empty queue for finished work while the
    // popped job still runs.
    running_ = true;
    l.unlock();
    job();
    l.lock();
    running_ = false;
    wake_.notify_all();
  }
}

}  // namespace sail
