// Which of the computer's Bluetooth adapters the host listens on.
#pragma once

#include <cstdint>
#include <span>

namespace sail {

// One adapter as the system lists it.
struct adapterRow {
  std::uint16_t index = 0;  // the system's number for it (hci0 is 0)
  bool up = false;          // switched on
  std::uint64_t radio = 0;  // its address; 0 when it has none yet
};

// The switched-on adapter with the lowest index, the one the system's settings call the default:
// the kernel lists the most recently added adapter first, and a plugged-in dongle must not take
// over from the built-in radio. 0 when none is on.
[[nodiscard]] std::uint64_t defaultRadio(std::span<const adapterRow> rows);

}  // namespace sail
