// The file layer on Windows: UTF-16 names, paths beyond 260 characters, case-insensitive names,
// sharing while sending and full-precision times.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "net/connection.h"
#include "session/files.h"
#include "session/save.h"
#include "session/texts.h"
#include "tests/files_support.h"

namespace sail::testing {
namespace {

namespace fs = std::filesystem;

std::wstring longForm(const fs::path& p) {
  return LR"(\\?\)" + p.native();
}

std::string repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

HANDLE openForWriting(const fs::path& p) {
  return CreateFileW(longForm(p).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

std::string readAll(const std::string& path, std::size_t size) {
  auto file = sourceFile::open(path);
  if (!file) return "open failed: " + file.error().text();
  std::string content(size, '\0');
  auto got = file->readFull(std::as_writable_bytes(std::span(content)));
  if (!got) return "read failed: " + got.error().text();
  return content;
}

// Folders of 60 Chinese characters, five deep: the file names end well past 300 UTF-16 units.
TEST_F(fileLayer, chineseNamesBeyondTheOldPathLimit) {
  const fs::path top = dir.path() / fromUtf8(repeat("帆", 59) + "0");
  fs::path deep = top;
  ASSERT_TRUE(CreateDirectoryW(longForm(deep).c_str(), nullptr)) << GetLastError();
  for (int level = 1; level < 5; ++level) {
    deep /= fromUtf8(repeat("帆", 59) + std::to_string(level));
    ASSERT_TRUE(CreateDirectoryW(longForm(deep).c_str(), nullptr)) << GetLastError();
  }
  ASSERT_GT(deep.native().size(), 300u);
  const std::string folder = utf8(deep);
  for (const char* saved : {"报告.pdf", "报告 (1).pdf"}) {
    SCOPED_TRACE(saved);
    auto part = partFile::create(folder);
    ASSERT_TRUE(part.has_value()) << part.error().text();
    ASSERT_TRUE(part->write(asBytes(saved)).has_value());
    ASSERT_TRUE(part->close().has_value());
    ASSERT_TRUE(saveWithoutOverwrite(part->path(), folder, "报告.pdf").has_value());
    const std::string target = utf8(deep / fromUtf8(saved));
    EXPECT_TRUE(entryExists(target));
    auto st = statPath(target);
    ASSERT_TRUE(st.has_value()) << st.error().text();
    EXPECT_EQ(st->name, saved);
    EXPECT_EQ(readAll(target, std::string(saved).size()), saved);
    EXPECT_FALSE(entryExists(part->path()));
  }
  // The folder's own clean-up reaches no deeper than the old limit.
  std::error_code ignored;
  fs::remove_all(fs::path(longForm(top)), ignored);
}

TEST_F(fileLayer, namesDifferingOnlyInCaseCollide) {
  put("report.pdf", "old");
  EXPECT_TRUE(entryExists(at("REPORT.PDF")));
  put("part", "new");
  ASSERT_TRUE(saveWithoutOverwrite(at("part"), utf8(dir.path()), "Report.pdf").has_value());
  EXPECT_EQ(get("report.pdf"), "old");
  EXPECT_EQ(get("Report (1).pdf"), "new");
}

// Others may read a file while it is sent but not change it; one already open for writing
// elsewhere is not sent.
TEST_F(fileLayer, sourcesAreSharedForReadingOnly) {
  put("a.txt", "abc");
  {
    auto source = sourceFile::open(at("a.txt"));
    ASSERT_TRUE(source.has_value()) << source.error().text();
    EXPECT_EQ(readAll(at("a.txt"), 3), "abc");
    const HANDLE writer = openForWriting(path("a.txt"));
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  }
  const HANDLE writer = openForWriting(path("a.txt"));
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  auto refused = sourceFile::open(at("a.txt"));
  CloseHandle(writer);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), texts::sourceChanged);
}

TEST_F(fileLayer, modificationTimeKeepsEveryTick) {
  put("t", "x");
  const std::uint64_t ticks = 133'000'000'001'234'567;  // 2022, odd in its last 100 ns digit
  const FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  const HANDLE file = openForWriting(path("t"));
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
  auto st = statPath(at("t"));
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->modified, (fileTime{13'300'000'000, 1'234'567 * 100}));
  auto source = sourceFile::open(at("t"));
  ASSERT_TRUE(source.has_value());
  auto open = source->status();
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->modified, st->modified);
}

}  // namespace
}  // namespace sail::testing
