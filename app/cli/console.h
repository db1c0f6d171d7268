// Everything the command-line front end writes for the user: the texts it builds from a batch
// or a progress report, and the console that puts them on standard error.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "session/transfer_ui.h"

namespace sail::cli {

// `text` made safe for a terminal: DEL and the C1 control characters (which some terminals
// obey) become U+FFFD. Names from the peer cannot hold C0 controls; those are replaced too. The
// controls of the text's direction, which a local path may hold, are written out ("<U+202E>").
[[nodiscard]] std::string printable(std::string_view text);

// The incoming batch as shown before the y/N question: the count, then one line per file with
// its name and size.
[[nodiscard]] std::string batchText(const std::vector<fileInfo>& files);

// One progress report: "发送 · a.bin   12.5%   1.0 MiB / 8.0 MiB   ·   2.0 MiB/s   ·   剩余 4s",
// or the label, name and "等待确认或校验" for a report of size 0.
[[nodiscard]] std::string progressLine(const std::string& label, const fileInfo& file,
                                       std::int64_t done, double elapsedSeconds);

// Serialises messages and progress from several threads onto one stream. On a terminal the
// progress is one line rewritten in place; otherwise every report is a line of its own. Every
// line written is made `printable` first, so no text that quotes a peer's name reaches the
// terminal raw.
class console {
 public:
  console(std::function<void(std::string_view)> write, bool terminal)
      : write_(std::move(write)), terminal_(terminal) {}

  // A message on a line of its own.
  void line(std::string_view text);
  // A question; the answer is typed on the same line.
  void ask(std::string_view text);
  void progress(std::string_view text);
  bool terminal() const { return terminal_; }

 private:
  void endProgress();

  std::mutex mu_;
  std::function<void(std::string_view)> write_;
  const bool terminal_;
  bool progressShown_ = false;
};

}  // namespace sail::cli
