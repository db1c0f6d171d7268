// Throttled progress reports: the first (0 bytes) and last (full size) report of a file always
// reach the user, those between at most once per progressInterval.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/saturating.h"
#include "session/transfer_ui.h"

namespace sail {

inline constexpr std::chrono::nanoseconds progressInterval{135'000'000};

// The caller keeps `lastReport` per file, unset at its start; `now` is the time of this call.
void progress(transferUI& ui, const std::string& label, const fileInfo& file, std::int64_t done,
              std::optional<timePoint>& lastReport, timePoint start, timePoint now = clock::now());

// Where the progress of the file in flight is counted. Per file (protocol 1): the report names
// the file, with its size, its bytes done and its own start. Over the batch (protocol 2): the
// report still names the file in flight, but the size, the bytes done and the start are the
// whole batch's, so that one bar and one rate cover the batch.
class progressCounter {
 public:
  progressCounter() = default;
  progressCounter(std::int64_t batchBytes, timePoint batchStart)
      : overBatch_(true), total_(batchBytes), start_(batchStart) {}

  void beginFile(const fileInfo& file) {
    file_ = file;
    if (overBatch_) return;
    total_ = file.Size;
    start_ = clock::now();
    lastReport_.reset();
  }
  void report(transferUI& ui, const std::string& label, std::int64_t doneInFile) {
    progress(ui, label, {file_.Name, total_}, saturatingAdd(before_, doneInFile), lastReport_,
             start_);
  }
  void endFile() {
    if (overBatch_) before_ = saturatingAdd(before_, file_.Size);
  }

 private:
  bool overBatch_ = false;
  fileInfo file_;
  std::int64_t total_ = 0;
  std::int64_t before_ = 0;  // bytes of the batch's earlier files
  timePoint start_{};
  std::optional<timePoint> lastReport_;
};

}  // namespace sail
