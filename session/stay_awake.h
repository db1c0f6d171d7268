// Keeps the computer awake while a batch moves: a computer that sleeps in the middle of a batch
// ends the pairing. The system may refuse the request; the batch then goes on without it.
#pragma once

#include <memory>

#include "base/error.h"

namespace sail {

// The reason the system shows for the request, and the name it shows with it.
inline constexpr const char* stayAwakeReason = "帆影速递正在传输文件";
inline constexpr const char* stayAwakeWho = "帆影速递";

// A request not to sleep, held until it is destroyed.
class wakeRequest {
 public:
  virtual ~wakeRequest() = default;
};

class sleepBlocker {
 public:
  virtual ~sleepBlocker() = default;
  // Asks the system not to sleep until the result is destroyed. Any thread.
  [[nodiscard]] virtual result<std::unique_ptr<wakeRequest>> hold() = 0;
};

// The system's own: a power request on Windows, a logind sleep inhibitor on Linux (asked over
// the system bus that DBUS_SYSTEM_BUS_ADDRESS names, or the standard one).
[[nodiscard]] std::shared_ptr<sleepBlocker> systemSleepBlocker();

}  // namespace sail
