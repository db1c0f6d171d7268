/*
 * Throttles progress reports: zero and the final size pass at once, others wait out
 * progressInterval, and a zero report leaves lastReport untouched.
 */
#include "session/progress.h"

namespace sail {

void progress(transferUI& ui, const std::string& label, const fileInfo& file, std::int64_t done,
              std::optional<timePoint>& lastReport, timePoint start, timePoint now) {
  if (done == 0) {
    ui.progress(label, file, 0, start);
    return;
  }
  if (done != file.Size && lastReport && now - *lastReport < progressInterval) return;
  lastReport = now;
  ui.progress(label, file, done, start);
}

}  // namespace sail
