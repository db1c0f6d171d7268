// Whether a batch can be saved, judged before the user is asked.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>

#include "app/save_room.h"
#include "base/utf8_path.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

// Pins what checkRoom decides for a save folder and a batch, given as a total size or as a list of
// files, and what systemSaveRoom reports of a real folder. Hand-built saveRoom values feed the
// checkRoom tests, so only the last test touches a disk. Where several obstacles meet, the cases
// fix which one is reported: an impossible size before missing write access, that before too
// little space, and that before refused names.
constexpr std::uint64_t gib = std::uint64_t{1} << 30;

TEST(saveRoomCheck, aBatchIsJudgedByTheWriteAccessAndTheFreeSpace) {
  struct judged {
    const char* name;
    saveRoom room;
    std::int64_t total;
    roomVerdict verdict;
    std::string text;
  };
  // The cast drops the fraction: gibs(1.2) is 1288490188 bytes, which the message still shows as
  // 1.2 GiB.
  const auto gibs = [](double n) { return static_cast<std::int64_t>(n * gib); };
  const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  // An exact fit passes, while 101 bytes into 100 do not. Unknown free space does not stop 100
  // GiB, yet the largest total stays impossible. gibs(2) << 30 is 2^61 bytes, or 2 EiB, and is
  // refused; 2^60 is still accepted.
  const std::vector<judged> cases = {
      {"fits", {true, 2 * gib}, gibs(2), roomVerdict::fits, ""},
      {"nothing known", {}, gibs(100), roomVerdict::fits, ""},
      {"free space unknown", {true, std::nullopt}, gibs(100), roomVerdict::fits, ""},
      {"too little space",
       {true, gibs(1.2)},
       gibs(3.4),
       roomVerdict::tooLittleSpace,
       "保存目录所在磁盘剩余 1.2 GiB，这批文件需要 3.4 GiB。"},
      {"one byte too many",
       {true, 100},
       101,
       roomVerdict::tooLittleSpace,
       "保存目录所在磁盘剩余 100 B，这批文件需要 101 B。"},
      {"read-only",
       {false, 2 * gib},
       1,
       roomVerdict::cannotWrite,
       "无法在保存目录中新建文件（没有写入权限，或磁盘只读）。"},
      {"read-only and full",
       {false, 0},
       5,
       roomVerdict::cannotWrite,
       "无法在保存目录中新建文件（没有写入权限，或磁盘只读）。"},
      {"beyond any volume",
       {true, std::nullopt},
       largest,
       roomVerdict::impossible,
       "这批文件共 8.0 EiB，超出任何磁盘的容量，已拒绝接收。"},
      {"beyond any volume, read-only",
       {false, 0},
       gibs(2) << 30,
       roomVerdict::impossible,
       "这批文件共 2.0 EiB，超出任何磁盘的容量，已拒绝接收。"},
      {"just 1 EiB", {}, std::int64_t{1} << 60, roomVerdict::fits, ""},
  };
  for (const judged& c : cases) {
    const roomCheck got = checkRoom(c.room, c.total);
    EXPECT_EQ(got.verdict, c.verdict) << c.name;
    EXPECT_EQ(got.text, c.text) << c.name;
  }
}

// On a volume that takes ASCII names only (fusefat), the entries with other names are counted
// before the user is asked; elsewhere names play no part.
TEST(saveRoomCheck, namesTheVolumeRefusesAreCounted) {
  // The whole relative path counts, so b.jpg is refused for its folder's name, and the empty
  // folder entry counts too: 3 of 4.
  const std::vector<fileInfo> files = {
      {"a.txt", 1}, {"照片/b.jpg", 2}, {"照片/", 0}, {"notes/c\u00e9.txt", 3}};
  saveRoom asciiOnly{true, 1000, true};
  const roomCheck refused = checkRoom(asciiOnly, files);
  EXPECT_EQ(refused.verdict, roomVerdict::namesRefused);
  EXPECT_EQ(refused.text,
            "保存目录所在磁盘只接受 ASCII 字符的文件名，这批文件中有 3 个名称无法保存。");
  EXPECT_EQ(checkRoom(asciiOnly, {{"a.txt", 1}, {"b/c.txt", 2}}).verdict, roomVerdict::fits);
  EXPECT_EQ(checkRoom(saveRoom{true, 1000, false}, files).verdict, roomVerdict::fits);
  // The files total 6 bytes, one more than is free, so space is reported although names would be
  // refused too.
  EXPECT_EQ(checkRoom(saveRoom{true, 5, true}, files).verdict, roomVerdict::tooLittleSpace);
}

// The system's answer for a folder it can write: writable, with its volume's free space, and
// nothing left behind by the probe.
TEST(saveRoomCheck, theSystemReportsAWritableFolderAndItsFreeSpace) {
  tempDir dir;
  const saveRoom room = systemSaveRoom(utf8FromPath(dir.path()));
  EXPECT_TRUE(room.writable);
  ASSERT_TRUE(room.freeBytes.has_value());
  EXPECT_GT(*room.freeBytes, 0u);
  // Compared with the capacity, which stays put, because free space can change between the two
  // calls.
  const auto space = std::filesystem::space(dir.path());
  EXPECT_LE(*room.freeBytes, space.capacity);
  EXPECT_FALSE(room.asciiNamesOnly);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  const saveRoom missing = systemSaveRoom(utf8FromPath(dir.path() / "not there"));
  EXPECT_FALSE(missing.writable);
}

}  // namespace
}  // namespace sail::testing
