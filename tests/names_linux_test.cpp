// The device rule where no system test exists: the classic Windows rule.
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "files/name_limit_linux.h"
#include "files/names.h"

namespace sail {
namespace {

// The stem, the part before the first dot, decides: aux.tar.gz is refused for aux. Case is
// ignored, a space before the dot does not help (con .txt), and a byte after the dot that is not
// UTF-8 changes nothing here.
TEST(deviceName, aReservedStemWithAnyExtensionIsRefused) {
  for (const char* name :
       {"nul.txt", "Com1.log", "con .txt", "CONOUT$.x", "aux.tar.gz", "nul.\xff"}) {
    EXPECT_FALSE(safeName(name)) << name;
  }
}

// A name cut to fit is cut further where its stem became a device name.
TEST(deviceName, aNameCutToFitNeverBecomesOne) {
  // With 6 bytes and .ee kept, 3 remain for the stem: nula becomes nul, a device name, so one more
  // character goes.
  EXPECT_EQ(candidateName("nula.ee", 0, {6, 6}), "nu.ee");
  EXPECT_EQ(candidateName("conx", 0, {3, 3}), "co");
  // The byte limit is off, so the 7 units decide: 4 for .txt leave aux, which is cut to au.
  EXPECT_EQ(candidateName("auxil.txt", 0, {nameLimit::unlimited, 7}), "au.txt");
}

TEST(deviceName, looksAtTheLastPathComponent) {
  EXPECT_TRUE(isDosDeviceName("nul.txt"));
  EXPECT_TRUE(isDosDeviceName(R"(C:\dir\com3.log)"));
  EXPECT_TRUE(isDosDeviceName("dir/prn"));
  // Here nul is a directory; the component that counts is a.txt.
  EXPECT_FALSE(isDosDeviceName(R"(nul\a.txt)"));
  EXPECT_FALSE(isDosDeviceName("report.pdf"));
}

// What a volume's names hold, from the mount table and the volume's first sector as the system
// gives them.
TEST(volumeNames, theMountTableNamesAFuseVolumesType) {
  // The third field is major:minor, and the type follows the lone hyphen. The rows have one, none,
  // two and none of the optional fields before it, so the type cannot be found by counting fields.
  // The last row has no newline.
  const std::string_view mountinfo =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "46 28 7:0 / /media/stick rw,nosuid,nodev,relatime - fuseblk /dev/loop0 rw,user_id=0\n"
      "47 28 0:41 / /media/fat\\040disk rw,nosuid master:3 shared:9 - fuse.fusefat fusefat rw\n"
      "48 28 0:42 / /mnt/x rw - fuseblk.exfat /dev/sdb1 rw";
  EXPECT_EQ(mountType(mountinfo, 8, 1), "ext4");
  EXPECT_EQ(mountType(mountinfo, 7, 0), "fuseblk");
  EXPECT_EQ(mountType(mountinfo, 0, 41), "fuse.fusefat");
  EXPECT_EQ(mountType(mountinfo, 0, 42), "fuseblk.exfat");
  // The minor number is compared whole: 4 must not match 41 or 42.
  EXPECT_EQ(mountType(mountinfo, 0, 4), std::nullopt);
  EXPECT_EQ(mountType(mountinfo, 7, 1), std::nullopt);
  EXPECT_EQ(mountType("", 8, 1), std::nullopt);
  // Without the hyphen there is no type to return.
  EXPECT_EQ(mountType("46 28 7:0 / /x rw", 7, 0), std::nullopt);

  EXPECT_EQ(fuseSubtype("fuse.fusefat"), "fusefat");
  EXPECT_EQ(fuseSubtype("fuseblk.exfat"), "exfat");
  EXPECT_EQ(fuseSubtype("fuseblk"), "");
  EXPECT_EQ(fuseSubtype("fuse"), "");
  EXPECT_EQ(fuseSubtype("ext4"), "");
}

// The text has to fit: at + text.size() may not exceed 512, as the index is not checked.
std::array<unsigned char, 512> sectorWith(std::size_t at, std::string_view text,
                                          bool withSignature = true) {
  std::array<unsigned char, 512> sector{};
  for (std::size_t i = 0; i < text.size(); ++i)
    sector[at + i] = static_cast<unsigned char>(text[i]);
  if (withSignature) {
    sector[510] = 0x55;
    sector[511] = 0xAA;
  }
  return sector;
}

TEST(volumeNames, theFirstSectorNamesFatAndExfat) {
  EXPECT_EQ(bootSectorKind(sectorWith(3, "EXFAT   ")), "exfat");
  EXPECT_EQ(bootSectorKind(sectorWith(82, "FAT32   ")), "vfat");
  EXPECT_EQ(bootSectorKind(sectorWith(54, "FAT16   ")), "vfat");
  EXPECT_EQ(bootSectorKind(sectorWith(54, "FAT12   ")), "vfat");
  EXPECT_EQ(bootSectorKind(sectorWith(3, "NTFS    ")), "");
  EXPECT_EQ(bootSectorKind(sectorWith(3, "EXFAT   ", false)), "");
  const auto exfat = sectorWith(3, "EXFAT   ");
  // Dropping the last byte takes half of the signature away, so nothing is recognised.
  EXPECT_EQ(bootSectorKind(std::span(exfat).first(511)), "");
}

TEST(volumeNames, fatAndExfatThroughFuseHoldTheirUnits) {
  for (const std::string_view kind : {"exfat", "vfat", "fusefat"}) {
    // 255 units take at most 765 bytes of UTF-8, so under 1,024 bytes the units are what binds.
    const nameLimit limit = fuseNameLimit(kind, 255);
    EXPECT_EQ(limit.utf8Bytes, 1024u) << kind;
    EXPECT_EQ(limit.utf16Units, 255u) << kind;
  }
  for (const std::string_view kind : {"", "sshfs", "ntfs-3g"}) {
    const nameLimit limit = fuseNameLimit(kind, 255);
    EXPECT_EQ(limit.utf8Bytes, 255u) << kind;
    EXPECT_EQ(limit.utf16Units, 255u) << kind;
  }
}

}  // namespace
}  // namespace sail
