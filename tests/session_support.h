// Shared pieces of the session tests: a transfer screen that records what it is told and answers
// as the test says, and helpers for writing files and frames by hand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/signal.h"
#include "base/utf8_path.h"
#include "session/stay_awake.h"
#include "session/transfer_ui.h"

namespace sail::testing {

struct progressReport {
  std::string label;
  fileInfo file;
  std::int64_t done = 0;
  timePoint start;
};

class recordingUI final : public transferUI {
 public:
  enum class reply { accept, decline, holdUntilReleased };

  // Set before the session runs: the session's own `done`, which ends a held question.
  const signal* sessionDone = nullptr;
  // Ends a question held by holdUntilReleased (which then declines).
  signal release;
  // Called on the reporting thread after each progress report is recorded.
  std::function<void(const progressReport&)> onProgress;

  void answerWith(reply r, std::string directory = {}) {
    std::lock_guard lock(mu_);
    reply_ = r;
    directory_ = std::move(directory);
  }

  receiveAnswer receive(const std::vector<fileInfo>& files) override {
    reply r;
    std::string directory;
    {
      std::lock_guard lock(mu_);
      asked_.push_back(files);
      r = reply_;
      directory = directory_;
    }
    if (r == reply::accept) return {true, directory};
    if (r == reply::holdUntilReleased) (void)waitAny({&release, sessionDone});
    return {false, {}};
  }

  void progress(const std::string& label, const fileInfo& file, std::int64_t done,
                timePoint start) override {
    progressReport report{label, file, done, start};
    {
      std::lock_guard lock(mu_);
      reports_.push_back(report);
    }
    if (onProgress) onProgress(report);
  }

  void complete(batchEnd kind, const std::string& text) override {
    std::lock_guard lock(mu_);
    completions_.push_back(text);
    ends_.push_back(kind);
  }

  std::vector<std::vector<fileInfo>> asked() const {
    std::lock_guard lock(mu_);
    return asked_;
  }
  std::vector<progressReport> reports() const {
    std::lock_guard lock(mu_);
    return reports_;
  }
  std::vector<std::string> completions() const {
    std::lock_guard lock(mu_);
    return completions_;
  }
  std::vector<batchEnd> ends() const {
    std::lock_guard lock(mu_);
    return ends_;
  }
  bool sawLabel(const std::string& label) const {
    std::lock_guard lock(mu_);
    for (const auto& r : reports_) {
      if (r.label == label) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mu_;
  reply reply_ = reply::decline;
  std::string directory_;
  std::vector<std::vector<fileInfo>> asked_;
  std::vector<progressReport> reports_;
  std::vector<std::string> completions_;
  std::vector<batchEnd> ends_;
};

// A stand-in for the system's sleep blocker that counts the requests it grants, or refuses them.
class countingBlocker final : public sleepBlocker {
 public:
  explicit countingBlocker(bool refuse = false) : refuse_(refuse) {}

  result<std::unique_ptr<wakeRequest>> hold() override {
    std::lock_guard lock(state_->mu);
    ++state_->asked;
    if (refuse_) return fail(std::string("refused"));
    ++state_->held;
    return std::make_unique<request>(state_);
  }
  // Requests asked for, and requests granted and not yet released.
  int asked() const {
    std::lock_guard lock(state_->mu);
    return state_->asked;
  }
  int held() const {
    std::lock_guard lock(state_->mu);
    return state_->held;
  }

 private:
  struct counts {
    std::mutex mu;
    int asked = 0;
    int held = 0;
  };
  class request final : public wakeRequest {
   public:
    explicit request(std::shared_ptr<counts> c) : counts_(std::move(c)) {}
    ~request() override {
      std::lock_guard lock(counts_->mu);
      --counts_->held;
    }

   private:
    std::shared_ptr<counts> counts_;
  };

  bool refuse_;
  std::shared_ptr<counts> state_ = std::make_shared<counts>();
};

// `size` bytes that differ from file to file (by `seed`).
std::string pattern(std::size_t size, unsigned seed);
// The lower-case hexadecimal SHA-256 of `content`, computed independently of the session.
std::string sha256Hex(const std::string& content);
// The names in `directory`, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& directory);

}  // namespace sail::testing
