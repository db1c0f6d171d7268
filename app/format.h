// The texts the window shows for byte counts, durations, incoming batches and transfer figures.
// Numbers always use "." as decimal separator and round an exact half to the even digit,
// whatever the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/entry_paths.h"
#include "session/transfer_ui.h"

namespace sail {

// `value` with exactly `decimals` digits after the point.
[[nodiscard]] std::string fixedText(double value, int decimals);

// A byte count in B, KiB, MiB, ... EiB: "1023 B", "1.5 KiB", "1024.0 KiB".
[[nodiscard]] std::string sizeText(double bytes);

// A duration in whole seconds, rounded half away from zero: "0s", "45s", "2m0s", "1h2m3s".
// Hours never turn into days.
[[nodiscard]] std::string durationText(double seconds);

// A file name for the confirmation question: cut to 71 code points and "…" when longer than 74.
[[nodiscard]] std::string shortName(std::string_view name);

// The confirmation question for an incoming batch: the count, then one line per file (at most
// eight, then a line with the number of files left out).
[[nodiscard]] std::string receiveQuestion(const std::vector<fileInfo>& files);
// One top-level entry of an incoming batch as the question shows it: a file with its size, a
// folder with a "/" after its name, the number of files below it and their total size.
[[nodiscard]] std::string itemText(const batchItem& item, const std::string& shownName);

// What the window shows for one progress report of a file that is not empty.
struct progressFigures {
  int bar = 0;         // thousandths of the file done
  std::string detail;  // "12.5%   1.0 MiB / 8.0 MiB   ·   2.0 MiB/s   ·   剩余 4s"
};

// The figures for `done` bytes of a `size`-byte file (size != 0), `elapsed` seconds after the
// file started.
[[nodiscard]] progressFigures transferFigures(std::int64_t size, std::int64_t done, double elapsed);

}  // namespace sail
