/*
 * Turns byte counts, durations, file lists and transfer progress into the texts the window shows.
 * The functions keep no state and build on one another: sizes and percentages go through
 * fixedText, receiveQuestion gets one line per entry from itemText with the name cut by shortName,
 * and transferFigures joins sizes, a rate and a durationText into one line. Because the number
 * formatting sits in one place, the locale cannot change the decimal point anywhere else.
 */
#include "app/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

namespace sail {

namespace {

constexpr std::size_t shownNameLimit = 74;  // longer names are cut
constexpr std::size_t cutNameLength = 71;   // code points kept of a cut name
constexpr std::size_t listedFiles = 8;      // file lines in the question
constexpr double oneYear = 31'536'000;      // seconds in 365 days
constexpr double shortestElapsed = 0.15;    // seconds: the rate is never taken over less
constexpr std::uint64_t nanosPerSecond = 1'000'000'000;

bool continuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Whole nanoseconds of `seconds`, truncated toward zero and kept in range.
std::int64_t truncatedNanos(double seconds) {
  // Converting a double outside the range of int64_t, or a NaN, to an integer is undefined, so
  // those cases return before the cast. The largest int64_t rounds up to 2^63 as a double, which
  // is why the comparison is >= and not >.
  const double nanos = seconds * 1e9;
  if (!(nanos == nanos)) return 0;
  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  if (nanos >= static_cast<double>(most)) return most;
  if (nanos <= -static_cast<double>(most)) return -most;
  return static_cast<std::int64_t>(nanos);
}

}  // namespace

std::string fixedText(double value, int decimals) {
  // Large enough for the longest double in fixed notation.
  std::array<char, 400> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::fixed, decimals);
  // Only a large `decimals` can outgrow the buffer; the largest double has 309 digits before the
  // point.
  if (ec != std::errc{}) return "?";
  return {buffer.data(), end};
}

std::string sizeText(double bytes) {
  static constexpr std::array<const char*, 7> units{"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  std::size_t unit = 0;
  // The unit is chosen before rounding: 1048575 bytes stop at 1023.999 KiB and read "1024.0 KiB",
  // not "1.0 MiB". The second condition keeps `unit` inside the table.
  while (bytes >= 1024 && unit + 1 < units.size()) {
    bytes /= 1024;
    ++unit;
  }
  if (unit == 0) return fixedText(bytes, 0) + " B";
  return fixedText(bytes, 1) + " " + units[unit];
}

std::string durationText(double seconds) {
  const std::int64_t nanos = truncatedNanos(seconds);
  const bool negative = nanos < 0;
  // The negation is done in unsigned arithmetic, which cannot overflow.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(nanos) : static_cast<std::uint64_t>(nanos);
  std::uint64_t whole = magnitude / nanosPerSecond;
  // Rounding comes before the split into hours and minutes so that it carries: 59.5 s becomes 60
  // and reads "1m0s". A value that rounds to zero loses its sign, so -0.4 s reads "0s".
  if (2 * (magnitude % nanosPerSecond) >= nanosPerSecond) ++whole;  // halves away from zero
  if (whole == 0) return "0s";

  const std::uint64_t hours = whole / 3600;
  const std::uint64_t minutes = whole / 60 % 60;
  std::string text = negative ? "-" : "";
  if (hours > 0) text += std::to_string(hours) + "h";
  if (hours > 0 || minutes > 0) text += std::to_string(minutes) + "m";
  return text + std::to_string(whole % 60) + "s";
}

std::string shortName(std::string_view name) {
  const auto codePoints = static_cast<std::size_t>(
      std::count_if(name.begin(), name.end(), [](char c) { return !continuationByte(c); }));
  if (codePoints <= shownNameLimit) return std::string(name);
  std::size_t kept = 0;
  std::size_t cut = 0;
  for (; cut < name.size(); ++cut) {
    if (continuationByte(name[cut])) continue;
    // Stops at the first byte of the 72nd code point, so the cut never splits a UTF-8 sequence.
    if (kept == cutNameLength) break;
    ++kept;
  }
  return std::string(name.substr(0, cut)) + "…";
}

std::string receiveQuestion(const std::vector<fileInfo>& files) {
  const std::vector<batchItem> items = summarise(files);
  std::size_t fileTotal = 0;
  bool folders = false;
  // Runs over all entries before any line is built, since the total and the choice of word below
  // also cover entries that are not listed.
  for (const batchItem& item : items) {
    fileTotal += item.files;
    folders = folders || item.folder;
  }
  std::string lines;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Ten entries give eight lines and a last one counting 2 more; exactly eight give no such
    // line. What is counted is entries, so one folder anywhere in the batch switches the word from
    // files to items.
    if (i == listedFiles) {
      lines += "\n… 以及另 " + std::to_string(items.size() - listedFiles) +
               (folders ? " 项" : " 个文件");
      break;
    }
    lines += "\n" + itemText(items[i], shortName(items[i].name));
  }
  return "对方请求发送 " + std::to_string(fileTotal) + " 个文件。" + lines;
}

std::string itemText(const batchItem& item, const std::string& shownName) {
  const std::string size = sizeText(static_cast<double>(item.bytes));
  if (!item.folder) return shownName + " · " + size;
  return shownName + "/ · " + std::to_string(item.files) + " 个文件 · " + size;
}

progressFigures transferFigures(std::int64_t size, std::int64_t done, double elapsed) {
  const double total = static_cast<double>(size);
  const double sent = static_cast<double>(done);
  const double fraction = std::clamp(sent / total, 0.0, 1.0);
  // The floor on the elapsed time prevents a division by zero and a wild first rate: 1 MiB
  // reported at 0 s shows as 6.7 MiB/s.
  const double rate = sent / std::max(elapsed, shortestElapsed);

  std::string left = "计算中";
  // With nothing sent there is no rate to divide by, and the text stays at "calculating".
  if (rate > 0) {
    const double remaining = std::max(total - sent, 0.0) / rate;
    left = remaining < oneYear ? durationText(remaining) : "超过一年";
  }
  progressFigures figures;
  // The bar truncates while the percentage rounds: at 99.96% the bar stands at 999 and the text
  // reads "100.0%".
  figures.bar = static_cast<int>(1000 * fraction);
  figures.detail = fixedText(100 * fraction, 1) + "%   " + sizeText(sent) + " / " +
                   sizeText(total) + "   ·   " + sizeText(rate) + "/s   ·   剩余 " + left;
  return figures;
}

}  // namespace sail
