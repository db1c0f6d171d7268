/*
 * Pins the exact texts and bar values that the formatters of app/format.h produce: sizes,
 * durations, the question asked before a receive, and the progress figures. Each test compares
 * literal results and shares no state with the others. The question and the progress detail repeat
 * the size format, so a change to size rounding has to be checked against those expectations too.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/format.h"

namespace sail {
namespace {

TEST(sizeText, PicksTheUnitAndRoundsHalvesToEven) {
  // 1.25 and 1.75 are exact in binary, so those rows are true ties: one goes down to 1.2, the
  // other up to 1.8.
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0 B"},
      {1023, "1023 B"},
      {2.5, "2 B"},  // halves go to the even digit
      {3.5, "4 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1024 * 1.25, "1.2 KiB"},
      {1024 * 1.75, "1.8 KiB"},
      {1048575, "1024.0 KiB"},  // stays in KiB, rounded up by the format
      {10 * 1048576.0, "10.0 MiB"},
      {std::ldexp(1.0, 40) * 3, "3.0 TiB"},
      {std::ldexp(1.0, 60) * 2048, "2048.0 EiB"},  // no unit above EiB
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(sizeText(bytes), text) << bytes;
}

TEST(durationText, PrintsHoursMinutesAndSeconds) {
  // Here 0.5 goes up, unlike 2.5 bytes above. Rounding comes before the split into units: 59.5
  // becomes 60 and prints as 1m0s, not 60s.
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0s"},
      {0.4, "0s"},
      {0.5, "1s"},
      {45, "45s"},
      {59.5, "1m0s"},
      {120, "2m0s"},
      {3599, "59m59s"},
      {3723, "1h2m3s"},
      {25 * 3600, "25h0m0s"},
      {31'535'999.4, "8759h59m59s"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(durationText(seconds), text) << seconds;
}

TEST(receiveQuestion, ListsEightFilesThenTheRest) {
  std::vector<fileInfo> files;
  for (int i = 0; i < 8; ++i) files.push_back({"f" + std::to_string(i) + ".txt", 1536});
  std::string eight = "对方请求发送 8 个文件。";
  for (int i = 0; i < 8; ++i) eight += "\nf" + std::to_string(i) + ".txt · 1.5 KiB";
  EXPECT_EQ(receiveQuestion(files), eight);

  files.push_back({"f8.txt", 1});
  // Keeps the eight file rows from the first line break on; only the heading's count changes.
  std::string nine = "对方请求发送 9 个文件。" + eight.substr(eight.find('\n'));
  EXPECT_EQ(receiveQuestion(files), nine + "\n… 以及另 1 个文件");

  EXPECT_EQ(receiveQuestion({{"a", 0}, {"b", 1023}, {"c", 1024}}),
            "对方请求发送 3 个文件。\na · 0 B\nb · 1023 B\nc · 1.0 KiB");
}

TEST(receiveQuestion, SummarisesAFolderByItsFilesAndSize) {
  // Entries group under their top folder: 1024 + 512 bytes give 1.5 KiB. Names ending in a slash
  // don't count as files, so the total is 3.
  EXPECT_EQ(
      receiveQuestion({{"照片/", 0},
                       {"照片/a.jpg", 1024},
                       {"照片/空/", 0},
                       {"照片/子/b.jpg", 512},
                       {"说明.txt", 3},
                       {"空/", 0}}),
      "对方请求发送 3 个文件。\n照片/ · 2 个文件 · 1.5 KiB\n说明.txt · 3 B\n空/ · 0 个文件 · 0 B");
}

TEST(receiveQuestion, CutsNamesLongerThan74CodePoints) {
  auto repeat = [](const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  const std::string name74 = repeat("文", 74);  // 222 bytes, 74 code points
  EXPECT_EQ(shortName(name74), name74);
  // One code point over the limit cuts to 71 plus the ellipsis.
  EXPECT_EQ(shortName(repeat("文", 74) + "x"), repeat("文", 71) + "…");
  EXPECT_EQ(shortName(repeat("a", 75)), repeat("a", 71) + "…");
  EXPECT_EQ(receiveQuestion({{repeat("b", 75), 5}}),
            "对方请求发送 1 个文件。\n" + repeat("b", 71) + "… · 5 B");
}

TEST(transferFigures, ShowsFractionRateAndTimeLeft) {
  // 1 MiB of 4 MiB after 2 s: 0.5 MiB/s, 6 s left.
  auto f = transferFigures(4 << 20, 1 << 20, 2.0);
  EXPECT_EQ(f.bar, 250);
  EXPECT_EQ(f.detail, "25.0%   1.0 MiB / 4.0 MiB   ·   512.0 KiB/s   ·   剩余 6s");

  f = transferFigures(1000, 0, 3.0);  // nothing yet: no rate
  EXPECT_EQ(f.bar, 0);
  EXPECT_EQ(f.detail, "0.0%   0 B / 1000 B   ·   0 B/s   ·   剩余 计算中");

  // 300 B over 0.15 s is 2000 B/s, and the remaining 2700 B need 1.35 s.
  f = transferFigures(3000, 300, 0.1);  // the rate is taken over 0.15 s at least
  EXPECT_EQ(f.detail, "10.0%   300 B / 2.9 KiB   ·   2.0 KiB/s   ·   剩余 1s");

  // 2999 of 3000 is 999.67 thousandths, so an unfinished batch doesn't show a full bar.
  f = transferFigures(3000, 2999, 1.0);  // the bar truncates
  EXPECT_EQ(f.bar, 999);

  const std::int64_t huge = std::int64_t{1} << 50;
  f = transferFigures(huge, 1, 1.0);  // 1 B/s: years left
  EXPECT_TRUE(f.detail.ends_with("   ·   剩余 超过一年")) << f.detail;
}

}  // namespace
}  // namespace sail
