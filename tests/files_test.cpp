// The file layer under a transfer, on every platform: temporary files, never-replacing moves,
// status and full reads, and saving under the first free name.
#include "session/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "net/connection.h"
#include "session/save.h"
#include "tests/files_support.h"
#include "tests/session_support.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(fileLayer, partFilesAreNewAndNamedByPattern) {
  auto first = partFile::create(utf8(dir.path()));
  auto second = partFile::create(utf8(dir.path()) + "/");
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(first->path(), second->path());
  for (const auto* p : {&*first, &*second}) {
    const std::string name = utf8(fromUtf8(p->path()).filename());
    ASSERT_TRUE(name.starts_with(".sail-courier-") && name.ends_with(".part")) << name;
    const std::string digits = name.substr(14, name.size() - 19);
    EXPECT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
    EXPECT_EQ(fromUtf8(p->path()).parent_path(), dir.path());
  }
  ASSERT_TRUE(first->write(asBytes("abc")).has_value());
  ASSERT_TRUE(first->close().has_value());
  EXPECT_EQ(readFile(fromUtf8(first->path())), "abc");
  EXPECT_FALSE(partFile::create(at("no such folder")).has_value());
}

// A file of several write-behind windows, written in pieces that straddle the window ends, keeps
// every byte in order and ends at exactly the bytes written.
TEST_F(fileLayer, largePartFileKeepsEveryByteAcrossWriteBehindWindows) {
  constexpr auto window = static_cast<std::size_t>(partFile::writeBehindWindow);
  std::string piece(window / 3 + 7, '\0');
  auto part = partFile::create(utf8(dir.path()));
  ASSERT_TRUE(part.has_value());
  std::string expected;
  for (int i = 0; expected.size() < 3 * window + 1; ++i) {
    for (std::size_t k = 0; k < piece.size(); ++k)
      piece[k] = static_cast<char>((i * 131 + k) % 251);
    ASSERT_TRUE(part->write(asBytes(piece)).has_value());
    expected += piece;
  }
  ASSERT_TRUE(part->close().has_value());
  const std::string written = readFile(fromUtf8(part->path()));
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);
}

TEST_F(fileLayer, moveNeverReplacesAnyKindOfEntry) {
  put("from", "new");
  put("file", "old");
  fs::create_directory(path("folder"));
  for (const std::string taken : {"file", "folder"}) {
    SCOPED_TRACE(taken);
    EXPECT_TRUE(entryExists(at(taken)));
    EXPECT_FALSE(moveNoReplace(at("from"), at(taken)).has_value());
    EXPECT_EQ(get("from"), "new");
  }
  EXPECT_EQ(get("file"), "old");
  EXPECT_FALSE(entryExists(at("free")));
  ASSERT_TRUE(moveNoReplace(at("from"), at("free")).has_value());
  EXPECT_EQ(get("free"), "new");
  EXPECT_FALSE(entryExists(at("from")));
}

TEST_F(fileLayer, statusOfFilesAndFolders) {
  put("报告.txt", "12345");
  auto st = statPath(at("报告.txt"));
  ASSERT_TRUE(st.has_value()) << st.error().text();
  EXPECT_EQ(st->name, "报告.txt");
  EXPECT_TRUE(st->regular);
  EXPECT_EQ(st->size, 5);
  auto folder = statPath(utf8(dir.path()) + "/");
  ASSERT_TRUE(folder.has_value());
  EXPECT_FALSE(folder->regular);
  EXPECT_EQ(folder->name, utf8(dir.path().filename()));
  EXPECT_FALSE(statPath(at("missing")).has_value());
}

TEST_F(fileLayer, fullReadsEndLikeAStream) {
  put("five", "12345");
  auto file = sourceFile::open(at("five"));
  ASSERT_TRUE(file.has_value());
  std::vector<std::byte> three(3);
  ASSERT_TRUE(file->readFull(three).has_value());
  auto rest = file->readFull(three);
  ASSERT_FALSE(rest.has_value());
  EXPECT_TRUE(is(rest.error(), errorKind::unexpectedEof));
  auto after = file->readFull(three);
  ASSERT_FALSE(after.has_value());
  EXPECT_TRUE(is(after.error(), errorKind::eof));
  EXPECT_FALSE(is(after.error(), errorKind::unexpectedEof));
}

TEST_F(fileLayer, savingPicksTheFirstFreeNumberedName) {
  put("report.pdf", "a");
  put("report (1).pdf", "b");
  fs::create_directory(path("notes.txt"));
  struct saveCase {
    std::string wanted;
    std::string saved;
  };
  const saveCase cases[] = {
      {"report.pdf", "report (2).pdf"}, {"notes.txt", "notes (1).txt"}, {"fresh.bin", "fresh.bin"},
      {"报告.pdf", "报告.pdf"},         {"报告.pdf", "报告 (1).pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted);
    put("part", c.wanted);
    ASSERT_TRUE(saveWithoutOverwrite(at("part"), utf8(dir.path()), c.wanted).has_value());
    EXPECT_EQ(get(c.saved), c.wanted);
  }
  EXPECT_EQ(get("report.pdf"), "a");
  EXPECT_EQ(get("report (1).pdf"), "b");
}

TEST_F(fileLayer, savingReportsOtherFailuresAtOnce) {
  put("part", "x");
  const auto saved = saveWithoutOverwrite(at("part"), at("missing folder"), "a.txt");
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(is(saved.error(), errorKind::os)) << saved.error().text();
  EXPECT_NE(saved.error().root().code(), 0);
  EXPECT_EQ(get("part"), "x");
}

}  // namespace
}  // namespace sail::testing
