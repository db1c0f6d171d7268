// The file layer on Linux: unnamed temporary files, links, and names measured in bytes.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "base/utf8_path.h"
#include "files/files.h"
#include "files/save.h"
#include "net/connection.h"
#include "tests/files_support.h"
#include "tests/part_holder_linux.h"

namespace sail::testing {
namespace {

namespace fs = std::filesystem;

std::string finishedPart(partFile& part, const std::string& content) {
  if (!part.write(asBytes(content))) return "write failed";
  if (!part.finish()) return "finish failed";
  return {};
}

TEST_F(fileLayer, aPartFileHasNoNameWhereTheFileSystemAllowsIt) {
  auto folder = openFolder();
  auto part = partFile::create(folder, "a.txt");
  ASSERT_TRUE(part.has_value());
  EXPECT_TRUE(part->name().empty());
  auto named = partFile::create(folder, "a.txt", partFile::form::named);
  ASSERT_TRUE(named.has_value());
  EXPECT_TRUE(isPartName(named->name())) << named->name();
}

TEST_F(fileLayer, aDanglingLinkIsATakenName) {
  fs::create_symlink(path("nowhere"), path("README"));
  auto folder = openFolder();
  auto part = partFile::create(folder, "a.txt");
  ASSERT_TRUE(part.has_value());
  ASSERT_EQ(finishedPart(*part, "readme"), "");
  EXPECT_TRUE(entryExists(at("README")));
  EXPECT_EQ(linked(part->link("README")), "name taken");
  ASSERT_TRUE(saveWithoutOverwrite(*part, "README", folder.limit()).has_value());
  EXPECT_EQ(get("README (1)"), "readme");
  EXPECT_FALSE(fs::exists(path("nowhere")));
}

TEST_F(fileLayer, statusFollowsLinksAndNamesTheLink) {
  put("target.txt", "12345");
  fs::create_symlink(path("target.txt"), path("link.txt"));
  auto st = statPath(at("link.txt"));
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->name, "link.txt");
  EXPECT_TRUE(st->regular);
  EXPECT_EQ(st->size, 5);
}

// A named temporary file whose writer died is removed when the next batch starts; nothing else
// of a like name is: not a file still being written (in this process or another), not a user's
// file of the temporary form, not a link or a folder of the checked form, and not a received
// file whose name was of that form.
TEST_F(fileLayer, theNextBatchRemovesOnlyAbandonedPartFiles) {
  const std::string abandoned = abandonedPart(utf8FromPath(dir.path()));
  ASSERT_TRUE(isCheckedPartName(abandoned)) << abandoned;
  auto folder = openFolder();
  auto live = partFile::create(folder, "live.txt", partFile::form::named);
  ASSERT_TRUE(live.has_value());
  put(".sail-courier-1234.part", "a user's own");
  fs::create_symlink(path(abandoned), path(checkedPartName(2)));
  fs::create_directory(path(checkedPartName(3)));
  const std::string receivedName = checkedPartName(4);
  auto received = partFile::create(folder, receivedName);
  ASSERT_TRUE(received.has_value());
  ASSERT_EQ(finishedPart(*received, "received"), "");
  ASSERT_TRUE(saveWithoutOverwrite(*received, receivedName, folder.limit()).has_value());
  auto before = namesIn(dir.path());
  ASSERT_EQ(before.size(), 6u);

  folder.removeAbandonedParts();
  std::erase(before, abandoned);
  EXPECT_EQ(namesIn(dir.path()), before);
  EXPECT_EQ(get(".sail-courier-1234.part"), "a user's own");
  EXPECT_EQ(get(numberedName(receivedName, 1)), "received");
}

// The temporary names anywhere below `top`, by their paths below it.
std::vector<std::string> partsBelow(const fs::path& top) {
  std::vector<std::string> parts;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    if (hasPartForm(utf8FromPath(entry.path().filename()))) {
      parts.push_back(utf8FromPath(entry.path().lexically_relative(top)));
    }
  }
  return parts;
}

// A batch's sub-folders hold no temporary files of their own: a killed receiver's file for a
// file of a sub-folder is found by the clean-up of the save folder, and a live one arrives in
// its sub-folder under its final name.
TEST_F(fileLayer, theCleanUpReachesThePartFilesOfSubFolders) {
  const std::string_view below[] = {"tree", "sub"};
  ASSERT_TRUE(isCheckedPartName(abandonedPart(utf8FromPath(dir.path()), below)));
  ASSERT_EQ(partsBelow(dir.path()).size(), 1u);
  auto folder = openFolder();
  folder.removeAbandonedParts();
  EXPECT_EQ(partsBelow(dir.path()), std::vector<std::string>{});

  auto tree = folder.makeChild("tree (1)");
  ASSERT_TRUE(tree.has_value() && tree->has_value());
  auto sub = (*tree)->makeChild("sub");
  ASSERT_TRUE(sub.has_value() && sub->has_value());
  auto part = partFile::create(**sub, "x.txt", partFile::form::named);
  ASSERT_TRUE(part.has_value());
  ASSERT_EQ(finishedPart(*part, "inside"), "");
  ASSERT_EQ(linked(part->link("x.txt")), "linked");
  EXPECT_EQ(get("tree (1)/sub/x.txt"), "inside");
  EXPECT_EQ(partsBelow(dir.path()), std::vector<std::string>{});
}

// Code run as an ordinary user (uid and gid 65534, no groups, no capabilities) in a child
// process: its exit status, or 100 + the step that failed.
int asOrdinaryUser(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    constexpr uid_t nobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
        ::setresuid(nobody, nobody, nobody) != 0) {
      ::_exit(100);
    }
    // As after exec of a user's own program (a changed uid makes a process undumpable, which
    // hides /proc/self from it).
    (void)::prctl(PR_SET_DUMPABLE, 1);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Linking an unnamed file through /proc/self/fd needs no privilege (AT_EMPTY_PATH would).
TEST_F(fileLayer, anOrdinaryUserSavesThroughUnnamedFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  fs::permissions(dir.path(), fs::perms::all);
  const int outcome = asOrdinaryUser([&] {
    auto folder = saveFolder::open(utf8FromPath(dir.path()));
    if (!folder) return 101;
    auto part = partFile::create(*folder, "a.txt");
    if (!part || !part->name().empty()) return 102;
    if (!finishedPart(*part, "mine").empty()) return 103;
    if (!namesIn(dir.path()).empty()) return 104;
    if (!saveWithoutOverwrite(*part, "mine.txt", folder->limit())) return 105;
    return 0;
  });
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(get("mine.txt"), "mine");
  struct stat st {};
  ASSERT_EQ(::stat(path("mine.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
}

// A save folder the user cannot write fails the temporary file in either form, and the failure
// names the file being received.
TEST_F(fileLayer, aReadOnlyFolderFailsNamingTheFileBeingReceived) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const std::string expected = at("问候.txt");
  const int outcome = asOrdinaryUser([&] {
    auto folder = saveFolder::open(utf8FromPath(dir.path()));
    if (!folder) return 101;
    int step = 102;
    for (const auto form : {partFile::form::unnamedWherePossible, partFile::form::named}) {
      auto part = partFile::create(*folder, "问候.txt", form);
      if (part) return step;
      const std::string text = part.error().text();
      if (text.find(expected) == std::string::npos) return step + 1;
      if (text.find(partFile::prefix) != std::string::npos) return step + 2;
      step += 3;
    }
    return 0;
  });
  EXPECT_EQ(outcome, 0);
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

// 100 Chinese characters are 300 bytes of UTF-8, more than the 255 a Linux file system holds.
TEST_F(fileLayer, aHundredChineseCharactersAreCutToWholeCharacters) {
  auto folder = openFolder();
  EXPECT_EQ(folder.limit().utf8Bytes, 255u);
  EXPECT_EQ(folder.limit().utf16Units, 255u);
  std::string wanted;
  for (int i = 0; i < 100; ++i) wanted += "报";
  for (const std::string& name : {wanted, wanted + ".txt"}) {
    auto part = partFile::create(folder, "a.txt");
    ASSERT_TRUE(part.has_value());
    ASSERT_EQ(finishedPart(*part, name), "");
    ASSERT_TRUE(saveWithoutOverwrite(*part, name, folder.limit()).has_value());
  }
  std::string kept85, kept83;
  for (int i = 0; i < 85; ++i) kept85 += "报";
  kept83 = kept85.substr(0, 83 * 3);
  EXPECT_EQ(get(kept85), wanted);
  EXPECT_EQ(get(kept83 + ".txt"), wanted + ".txt");
}

}  // namespace
}  // namespace sail::testing
