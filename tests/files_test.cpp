// The file layer under a transfer, on every platform: temporary files that vanish unless linked,
// links that never replace, status and full reads, and saving under the first free name.
#include "files/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "files/save.h"
#include "net/connection.h"
#include "tests/files_support.h"
#include "tests/session_support.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

namespace fs = std::filesystem;

constexpr partFile::form bothForms[] = {partFile::form::unnamedWherePossible,
                                        partFile::form::named};

TEST_F(fileLayer, partFilesVanishUnlessLinked) {
  auto folder = openFolder();
  for (const auto form : bothForms) {
    SCOPED_TRACE(static_cast<int>(form));
    {
      auto part = partFile::create(folder, "a.txt", form);
      ASSERT_TRUE(part.has_value()) << part.error().text();
      ASSERT_TRUE(part->write(asBytes("abc")).has_value());
      const auto seen = namesIn(dir.path());
      if (part->name().empty()) {
        EXPECT_TRUE(seen.empty());
      } else {
        EXPECT_TRUE(isPartName(part->name())) << part->name();
        EXPECT_EQ(seen, std::vector<std::string>{part->name()});
      }
      ASSERT_TRUE(part->finish().has_value());
    }
    EXPECT_TRUE(namesIn(dir.path()).empty());
  }
  EXPECT_FALSE(saveFolder::open(at("no such folder")).has_value());
}

// What a failure of a temporary file names is the file being received, in the folder it goes
// to, never the temporary file: here the writes of a file that was moved away fail.
TEST_F(fileLayer, aFailureNamesTheFileBeingReceived) {
  auto folder = openFolder();
  auto inside = folder.makeChild("收到");
  ASSERT_TRUE(inside.has_value() && inside->has_value());
  const std::string expected = joinPath(at("收到"), "问候.txt");
  for (const auto form : bothForms) {
    SCOPED_TRACE(static_cast<int>(form));
    auto part = partFile::create(**inside, "问候.txt", form);
    ASSERT_TRUE(part.has_value()) << part.error().text();
    const partFile kept = std::move(*part);
    for (const auto& failed : {part->write(asBytes("abc")), part->finish()}) {
      ASSERT_FALSE(failed.has_value());
      EXPECT_NE(failed.error().text().find(expected), std::string::npos) << failed.error().text();
      EXPECT_EQ(failed.error().text().find(partFile::prefix), std::string::npos)
          << failed.error().text();
    }
  }
}

// A file of several write-behind windows, written in pieces that straddle the window ends, keeps
// every byte in order and ends at exactly the bytes written.
TEST_F(fileLayer, largePartFileKeepsEveryByteAcrossWriteBehindWindows) {
  constexpr auto window = static_cast<std::size_t>(partFile::writeBehindWindow);
  std::string piece(window / 3 + 7, '\0');
  auto folder = openFolder();
  auto part = partFile::create(folder, "a.txt");
  ASSERT_TRUE(part.has_value());
  std::string expected;
  for (int i = 0; expected.size() < 3 * window + 1; ++i) {
    for (std::size_t k = 0; k < piece.size(); ++k)
      piece[k] = static_cast<char>((i * 131 + k) % 251);
    ASSERT_TRUE(part->write(asBytes(piece)).has_value());
    expected += piece;
  }
  ASSERT_TRUE(part->finish().has_value());
  ASSERT_EQ(linked(part->link("big")), "linked");
  const std::string written = get("big");
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);
}

TEST_F(fileLayer, linkNeverReplacesAnyKindOfEntry) {
  put("file", "old");
  fs::create_directory(path("folder"));
  auto folder = openFolder();
  for (const auto form : bothForms) {
    SCOPED_TRACE(static_cast<int>(form));
    auto part = partFile::create(folder, "a.txt", form);
    ASSERT_TRUE(part.has_value());
    ASSERT_TRUE(part->write(asBytes("new")).has_value());
    ASSERT_TRUE(part->finish().has_value());
    for (const std::string taken : {"file", "folder"}) {
      SCOPED_TRACE(taken);
      EXPECT_TRUE(entryExists(at(taken)));
      EXPECT_EQ(linked(part->link(taken)), "name taken");
    }
    EXPECT_EQ(get("file"), "old");
    const std::string free = "free" + std::to_string(static_cast<int>(form));
    EXPECT_FALSE(entryExists(at(free)));
    ASSERT_EQ(linked(part->link(free)), "linked");
    EXPECT_EQ(get(free), "new");
  }
  const auto seen = namesIn(dir.path());
  EXPECT_EQ(seen, (std::vector<std::string>{"file", "folder", "free0", "free1"}));
}

TEST_F(fileLayer, statusOfFilesAndFolders) {
  put("报告.txt", "12345");
  auto st = statPath(at("报告.txt"));
  ASSERT_TRUE(st.has_value()) << st.error().text();
  EXPECT_EQ(st->name, "报告.txt");
  EXPECT_TRUE(st->regular);
  EXPECT_EQ(st->size, 5);
  auto folder = statPath(utf8FromPath(dir.path()) + "/");
  ASSERT_TRUE(folder.has_value());
  EXPECT_FALSE(folder->regular);
  EXPECT_EQ(folder->name, utf8FromPath(dir.path().filename()));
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

// A file that grows past the size it was sent with is caught by the read after its last byte.
TEST_F(fileLayer, theEndIsCheckedByOneMoreRead) {
  put("five", "12345");
  auto file = sourceFile::open(at("five"));
  ASSERT_TRUE(file.has_value());
  std::vector<std::byte> five(5);
  ASSERT_TRUE(file->readFull(five).has_value());
  auto ends = file->atEnd();
  ASSERT_TRUE(ends.has_value()) << ends.error().text();
  EXPECT_TRUE(*ends);

  std::ofstream grow(path("five"), std::ios::binary | std::ios::app);
  grow << "6";
  grow.close();
#ifdef _WIN32
  // A file open for sending is shared for reading only: it cannot grow meanwhile.
  EXPECT_TRUE(grow.fail());
  return;
#endif
  ASSERT_FALSE(grow.fail());
  ends = file->atEnd();
  ASSERT_TRUE(ends.has_value()) << ends.error().text();
  EXPECT_FALSE(*ends);
}

TEST_F(fileLayer, savingPicksTheFirstFreeNumberedName) {
  put("report.pdf", "a");
  put("report (1).pdf", "b");
  fs::create_directory(path("notes.txt"));
  const struct {
    std::string wanted;
    std::string saved;
  } cases[] = {
      {"report.pdf", "report (2).pdf"},
      {"notes.txt", "notes (1).txt"},
      {"fresh.bin", "fresh.bin"},
      {"报告.pdf", "报告.pdf"},
      {"报告.pdf", "报告 (1).pdf"},
      // A received name of the temporary form is never kept, so no clean-up can take the file
      // for an abandoned temporary one.
      {".sail-courier-1234.part", ".sail-courier-1234 (1).part"},
      {checkedPartName(7), numberedName(checkedPartName(7), 1)},
  };
  auto folder = openFolder();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted);
    auto part = partFile::create(folder, "a.txt");
    ASSERT_TRUE(part.has_value());
    ASSERT_TRUE(part->write(asBytes(c.wanted)).has_value());
    ASSERT_TRUE(part->finish().has_value());
    ASSERT_TRUE(saveWithoutOverwrite(*part, c.wanted, folder.limit()).has_value());
    EXPECT_EQ(get(c.saved), c.wanted);
  }
  EXPECT_EQ(get("report.pdf"), "a");
  EXPECT_EQ(get("report (1).pdf"), "b");
}

TEST_F(fileLayer, savingReportsOtherFailuresAtOnce) {
  auto folder = openFolder();
  auto part = partFile::create(folder, "a.txt");
  ASSERT_TRUE(part.has_value());
  ASSERT_TRUE(part->finish().has_value());
  const std::string inMissingFolder = utf8FromPath(fs::path("missing") / "a.txt");
  const auto saved = saveWithoutOverwrite(*part, inMissingFolder, folder.limit());
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(is(saved.error(), errorKind::os)) << saved.error().text();
  EXPECT_NE(saved.error().root().code(), 0);
}

// Names longer than the file system holds are cut to fit, keeping their extension. (ASCII: under
// Wine the host's byte limit applies beneath the 255 UTF-16 units of Windows.)
TEST_F(fileLayer, savingShortensNamesTheFolderCannotHold) {
  const std::string wanted = std::string(300, 'x') + ".txt";
  auto folder = openFolder();
  for (const char* content : {"first", "second"}) {
    auto part = partFile::create(folder, "a.txt");
    ASSERT_TRUE(part.has_value());
    ASSERT_TRUE(part->write(asBytes(content)).has_value());
    ASSERT_TRUE(part->finish().has_value());
    const auto saved = saveWithoutOverwrite(*part, wanted, folder.limit());
    ASSERT_TRUE(saved.has_value()) << saved.error().text();
  }
  const std::vector<std::string> expected = {candidateName(wanted, 0, folder.limit()),
                                             candidateName(wanted, 1, folder.limit())};
  EXPECT_EQ(expected[0], std::string(251, 'x') + ".txt");
  EXPECT_EQ(expected[1], std::string(112, 'x') + " (1).txt");
  EXPECT_EQ(get(expected[0]), "first");
  EXPECT_EQ(get(expected[1]), "second");
  EXPECT_EQ(namesIn(dir.path()).size(), 2u);
}

}  // namespace
}  // namespace sail::testing
