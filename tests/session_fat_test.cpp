// Receiving onto the file systems of USB sticks, FAT32 and exFAT through their FUSE drivers and
// the kernel's: no unnamed temporary files, and through FUSE no no-replace rename and no hard
// links; names counted in UTF-16 units and compared without regard to case.
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "base/utf8_path.h"
#include "files/files.h"
#include "files/names.h"
#include "files/save.h"
#include "tests/fat_disk_linux.h"
#include "tests/part_holder_linux.h"
#include "tests/raw_peer.h"

namespace sail::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t diskSize = 8 << 20;
constexpr std::size_t chunk = 262'144;

struct sentFile {
  std::string name;
  std::string content;
};

std::string batchList(const std::vector<sentFile>& files) {
  std::string list = "[";
  for (const sentFile& f : files) {
    if (list.size() > 1) list += ",";
    list += R"({"Name":")" + f.name + R"(","Size":)" + std::to_string(f.content.size()) + "}";
  }
  return list + "]";
}

std::string repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// FAT's attributes of `file`, where the file system has them.
std::optional<__u32> fatAttributes(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  __u32 attributes = 0;
  const bool read = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0;
  ::close(fd);
  if (!read) return std::nullopt;
  return attributes;
}

class fatFolder : public rawPeer, public ::testing::WithParamInterface<fatDriver> {
 protected:
  void SetUp() override {
    disk = std::make_unique<fatDisk>(GetParam(), diskSize);
    if (!disk->mounted()) GTEST_SKIP() << disk->why();
  }
  void TearDown() override {
    rawPeer::TearDown();
    if (ended.valid()) (void)ended.wait_for(std::chrono::seconds(10));
    disk.reset();
  }
  std::string folder() const { return utf8FromPath(disk->path()); }
  std::string get(const std::string& name) const {
    return readFile(disk->path() / pathFromUtf8(name));
  }

  // Sends `files` as one batch and expects each to be saved. The session starts with the first
  // batch, so that a test can fork before any thread runs.
  void sendBatch(const std::vector<sentFile>& files) {
    if (!s) {
      start();
      ui->answerWith(recordingUI::reply::accept, folder());
    }
    put(frameFileList, batchList(files));
    expectFrame(frameAnswer, "yes");
    for (const sentFile& f : files) {
      for (std::size_t at = 0; at < f.content.size(); at += chunk) {
        put(frameChunk, f.content.substr(at, chunk));
      }
      put(frameDigest, sha256Hex(f.content));
      auto saved = next();
      ASSERT_TRUE(saved.has_value()) << f.name << ": " << end().text();
      ASSERT_EQ(saved->type, frameSaved) << f.name;
    }
  }
  // The folder's entries once the driver is done with them. A FUSE driver that replaces or
  // removes a file that is still open keeps it as ".fuse_hidden…" until it has handled the
  // close, which reaches it after close() has returned.
  std::vector<std::string> names() const {
    const auto hiddenByFuse = [&] {
      return std::ranges::any_of(namesIn(disk->path()), [](const std::string& name) {
        return name.starts_with(".fuse_hidden");
      });
    };
    EXPECT_TRUE(eventually([&] { return !hiddenByFuse(); })) << "a FUSE-hidden file stays";
    return namesIn(disk->path());
  }

  std::unique_ptr<fatDisk> disk;
};

// Every file arrives whole under its own name, and no temporary file stays.
TEST_P(fatFolder, filesArriveWhole) {
  const std::vector<sentFile> files = {
      {"a.txt", "hello"}, {"big.bin", pattern(3 * chunk + 1000, 5)}, {"empty", ""}};
  sendBatch(files);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "big.bin", "empty"}));
  for (const sentFile& f : files) EXPECT_TRUE(get(f.name) == f.content) << f.name;
}

// The temporary file of a receiver that was killed is removed when the next batch starts.
// Received files whose names had the temporary form are kept under numbered names, and they
// and a user's file of that form outlive every later batch.
TEST_P(fatFolder, theNextBatchRemovesAKilledReceiversPartFileOnly) {
  const std::string abandoned = abandonedPart(folder());
  ASSERT_FALSE(abandoned.empty());
  ASSERT_TRUE(fs::exists(disk->path() / abandoned));
  writeFile(disk->path() / ".sail-courier-1234.part", "a user's own");
  const std::string checked = checkedPartName(77);
  sendBatch({{checked, "received one"}, {".sail-courier-99.part", "received two"}});
  std::vector<std::string> kept = {".sail-courier-1234.part",
                                   numberedName(".sail-courier-99.part", 1),
                                   numberedName(checked, 1)};
  std::ranges::sort(kept);
  EXPECT_EQ(names(), kept);
  sendBatch({{"later.txt", "later"}});
  kept.push_back("later.txt");
  EXPECT_EQ(names(), kept);
  EXPECT_EQ(get(numberedName(checked, 1)), "received one");
  EXPECT_EQ(get(".sail-courier-1234.part"), "a user's own");
}

// The temporary names anywhere below the folder.
std::vector<std::string> partsBelow(const fs::path& top) {
  std::vector<std::string> parts;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    const std::string name = utf8FromPath(entry.path().filename());
    if (hasPartForm(name) || name.starts_with(".fuse_hidden")) {
      parts.push_back(utf8FromPath(entry.path().lexically_relative(top)));
    }
  }
  return parts;
}

// A receiver killed while it writes a file into a sub-folder of a batch leaves no temporary
// file that outlives the next batch, whichever folder the file was to land in.
TEST_P(fatFolder, theNextBatchRemovesAKilledReceiversPartFileOfASubFolder) {
  const std::string_view below[] = {"tree", "sub"};
  ASSERT_FALSE(abandonedPart(folder(), below).empty());
  ASSERT_TRUE(fs::is_directory(disk->path() / "tree" / "sub"));
  ASSERT_FALSE(partsBelow(disk->path()).empty());
  sendBatch({{"later.txt", "later"}});
  EXPECT_TRUE(eventually([&] { return partsBelow(disk->path()).empty(); }))
      << ::testing::PrintToString(partsBelow(disk->path()));
  EXPECT_TRUE(fs::is_empty(disk->path() / "tree" / "sub"));
  EXPECT_EQ(get("later.txt"), "later");
}

// Whether the volume takes a name is learnt before anything is received: fusefat refuses every
// name outside ASCII, the others take them; the probe leaves nothing behind.
TEST_P(fatFolder, theVolumeIsAskedWhetherItTakesAName) {
  auto opened = saveFolder::open(folder());
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->takesName("a.txt"), std::optional<bool>(true));
  EXPECT_EQ(opened->takesName("问候.txt"), std::optional<bool>(GetParam() != fatDriver::fusefat));
  writeFile(disk->path() / "taken.txt", "mine");
  EXPECT_EQ(opened->takesName("taken.txt"), std::nullopt);
  EXPECT_EQ(names(), std::vector<std::string>{"taken.txt"});
  EXPECT_EQ(get("taken.txt"), "mine");
}

// Names longer than the file system holds are cut, by its own measure, to whole characters.
// fusefat refuses every name outside ASCII (EPERM), so it has the long ASCII name only.
TEST_P(fatFolder, longNamesAreShortenedToWhatTheFileSystemHolds) {
  std::vector<sentFile> files = {{repeat("x", 300) + ".txt", "ascii"}};
  if (GetParam() != fatDriver::fusefat) {
    files.push_back({repeat("报", 300) + ".txt", "chinese"});
    files.push_back({repeat("\U0001F600", 130), "emoji"});
  }
  sendBatch(files);
  auto opened = saveFolder::open(folder());
  ASSERT_TRUE(opened.has_value());
  for (const sentFile& f : files) {
    const std::string saved = candidateName(f.name, 0, opened->limit());
    EXPECT_LT(saved.size(), f.name.size());
    EXPECT_EQ(get(saved), f.content);
  }
  EXPECT_EQ(names().size(), files.size());
}

// FAT and exFAT hold 255 UTF-16 units whichever driver serves them: 251 Chinese characters
// (753 bytes of UTF-8) fit whole, through FUSE as through the kernel, and a longer name is cut to
// 255 of them. fusefat refuses every name outside ASCII.
TEST_P(fatFolder, aNameIsMeasuredInTheUnitsOfTheVolume) {
  if (GetParam() == fatDriver::fusefat) GTEST_SKIP() << "fusefat takes ASCII names only";
  auto opened = saveFolder::open(folder());
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->limit().utf16Units, 255u);
  EXPECT_GE(opened->limit().utf8Bytes, 765u);
  const std::string whole = repeat("帆", 251);
  const std::string withExtension = repeat("影", 247) + ".txt";
  sendBatch({{whole, "whole"}, {withExtension, "extension"}, {repeat("速", 300), "cut"}});
  std::vector<std::string> expected = {whole, withExtension, repeat("速", 255)};
  std::ranges::sort(expected);
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(get(whole), "whole");
  EXPECT_EQ(get(withExtension), "extension");
}

// These file systems compare names without regard to case.
TEST_P(fatFolder, caseCollidingNamesAreNumbered) {
  sendBatch({{"Report.TXT", "first"}, {"report.txt", "second"}});
  EXPECT_EQ(names(), (std::vector<std::string>{"Report.TXT", "report (1).txt"}));
  EXPECT_EQ(get("Report.TXT"), "first");
  EXPECT_EQ(get("report (1).txt"), "second");
}

// A full disk ends the session with the system's error, naming the file being received; the
// file before it stays whole and nothing of the failed one remains.
TEST_P(fatFolder, aFullDiskEndsTheSessionNamingTheFile) {
  const std::string first = pattern(100'000, 1);
  sendBatch({{"a.bin", first}});
  put(frameFileList, listOf("b.bin", 4 * static_cast<std::int64_t>(diskSize)));
  expectFrame(frameAnswer, "yes");
  (void)peer->SetWriteDeadline(clock::now() + std::chrono::seconds(20));
  const std::string data = pattern(chunk, 2);
  for (int i = 0; i < 128 && ended.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
       ++i) {
    if (!peer->Write(asBytes(frameBytes(frameChunk, data)))) break;
  }
  const error e = end();
  EXPECT_TRUE(e.text().starts_with("接收 b.bin 失败：")) << e.text();
  EXPECT_TRUE(e.text().starts_with("接收 b.bin 失败：b.bin：")) << e.text();
  EXPECT_EQ(e.text().find(utf8FromPath(disk->path())), std::string::npos) << e.text();
  // fusefat reports a full disk as EPERM.
  EXPECT_EQ(e.root().code(), GetParam() == fatDriver::fusefat ? EPERM : ENOSPC) << e.text();
  EXPECT_EQ(names(), std::vector<std::string>{"a.bin"});
  EXPECT_EQ(get("a.bin"), first);
}

// A temporary file is hidden while it is written, as on Windows; the saved file is not.
TEST_P(fatFolder, aPartFileIsHiddenUntilSaved) {
  auto opened = saveFolder::open(folder());
  ASSERT_TRUE(opened.has_value());
  auto part = partFile::create(*opened, "shown.txt");
  ASSERT_TRUE(part.has_value());
  ASSERT_FALSE(part->name().empty());
  const auto whileWritten = fatAttributes(disk->path() / part->name());
  if (!whileWritten) GTEST_SKIP() << "no FAT attributes through " << driverName(GetParam());
  EXPECT_NE(*whileWritten & ATTR_HIDDEN, 0u);
  ASSERT_TRUE(part->write(asBytes("shown")).has_value());
  ASSERT_TRUE(part->finish().has_value());
  ASSERT_TRUE(saveWithoutOverwrite(*part, "shown.txt", opened->limit()).has_value());
  const auto saved = fatAttributes(disk->path() / "shown.txt");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(*saved & ATTR_HIDDEN, 0u);
  EXPECT_EQ(get("shown.txt"), "shown");
}

// The kernel's drivers are skipped where the kernel has none (scripts/fat-kernel-test.sh runs
// them in a virtual machine).
INSTANTIATE_TEST_SUITE_P(drivers, fatFolder,
                         ::testing::Values(fatDriver::exfatFuse, fatDriver::fusefat,
                                           fatDriver::kernelVfat, fatDriver::kernelExfat),
                         [](const auto& p) { return driverName(p.param); });

}  // namespace
}  // namespace sail::testing
