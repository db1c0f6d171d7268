// The whole life of one sail-courier-cli call: pairing as host or guest, then exchanging
// batches over the session until the pairing ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/console.h"
#include "app/cli/lines.h"
#include "app/cli/options.h"
#include "app/view.h"
#include "base/cancel.h"
#include "session/stay_awake.h"

namespace sail::cli {

inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

// What the program reads and writes of its surroundings.
struct surroundings {
  // The interface table, the save directory by default, the firewall and free space.
  const environment* machine = nullptr;
  std::function<void(std::string_view)> out;  // standard output: the key, nothing else
  console* err = nullptr;                     // messages, questions and progress
  lineSource* input = nullptr;                // standard input; may be null
  std::shared_ptr<sleepBlocker> awake;  // keeps the computer awake during a batch; may be null
};

// Runs the command; `stop` fires on Ctrl-C. Returns the exit status.
[[nodiscard]] int run(const options& opts, const surroundings& env, const token& stop);

}  // namespace sail::cli
