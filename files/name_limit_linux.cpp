#include "files/name_limit_linux.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <systemd/sd-device.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

namespace sail {
namespace {

// Where the file system does not say: the limit of every common Linux file system.
constexpr std::size_t defaultNameMax = 255;
constexpr std::size_t sectorSize = 512;

std::string_view nextField(std::string_view& line) {
  const std::size_t end = std::min(line.find(' '), line.size());
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(std::min(end + 1, line.size()));
  return field;
}

// A mountinfo line: "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the
// third field is the device, and the one after the lone "-" the type.
std::optional<std::string_view> typeOnLine(std::string_view line, std::string_view device) {
  for (int skipped = 0; skipped < 2; ++skipped) (void)nextField(line);
  if (nextField(line) != device) return std::nullopt;
  while (!line.empty()) {
    if (nextField(line) == "-") return nextField(line);
  }
  return std::nullopt;
}

bool startsWith(std::span<const unsigned char> bytes, std::size_t at, std::string_view text) {
  return at + text.size() <= bytes.size() &&
         std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char c, unsigned char b) { return static_cast<unsigned char>(c) == b; });
}

bool countsUtf16Units(std::string_view kind) {
  return kind == "exfat" || kind == "vfat" || kind == "fusefat";
}

std::string textOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first sector of block device `device`, where this process may read it (root, the group
// "disk"). The node is found by the device's number and checked to be that device.
std::string_view firstSectorKind(dev_t device) {
  constexpr std::string_view nameKey = "DEVNAME=";
  const std::string uevent = textOf("/sys/dev/block/" + std::to_string(major(device)) + ":" +
                                    std::to_string(minor(device)) + "/uevent");
  const std::size_t at = uevent.find(nameKey);
  if (at == std::string::npos) return {};
  const std::size_t start = at + nameKey.size();
  const std::string name = uevent.substr(start, uevent.find('\n', start) - start);
  const int fd = ::open(("/dev/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st {};
  std::array<unsigned char, sectorSize> sector{};
  const bool read = ::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device &&
                    ::pread(fd, sector.data(), sector.size(), 0) == sectorSize;
  ::close(fd);
  return read ? bootSectorKind(sector) : std::string_view{};
}

// What udev found on block device `device` when it appeared: readable by every user.
std::string udevKind(dev_t device) {
  sd_device* found = nullptr;
  if (sd_device_new_from_devnum(&found, 'b', device) < 0) return {};
  const char* kind = nullptr;
  std::string result;
  if (sd_device_get_property_value(found, "ID_FS_TYPE", &kind) >= 0 && kind != nullptr) {
    result = kind;
  }
  sd_device_unref(found);
  return result;
}

// What the FUSE volume that holds `folder` is, where that can be found out.
std::string fuseKind(int folder) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return {};
  const auto type = mountType(textOf("/proc/self/mountinfo"), major(st.st_dev), minor(st.st_dev));
  if (!type) return {};
  if (const std::string_view subtype = fuseSubtype(*type); !subtype.empty()) {
    return std::string(subtype);
  }
  // A "fuseblk" volume's device number is that of its block device.
  if (*type != "fuseblk") return {};
  if (const std::string_view kind = firstSectorKind(st.st_dev); !kind.empty()) {
    return std::string(kind);
  }
  return udevKind(st.st_dev);
}

}  // namespace

std::optional<std::string> mountType(std::string_view mountinfo, unsigned major, unsigned minor) {
  const std::string device = std::to_string(major) + ":" + std::to_string(minor);
  while (!mountinfo.empty()) {
    const std::size_t end = std::min(mountinfo.find('\n'), mountinfo.size());
    if (const auto type = typeOnLine(mountinfo.substr(0, end), device)) return std::string(*type);
    mountinfo.remove_prefix(std::min(end + 1, mountinfo.size()));
  }
  return std::nullopt;
}

std::string_view fuseSubtype(std::string_view type) {
  for (const std::string_view prefix : {"fuse.", "fuseblk."}) {
    if (type.starts_with(prefix)) return type.substr(prefix.size());
  }
  return {};
}

// exFAT names itself at byte 3; FAT32 at byte 82 and FAT12/16 at byte 54, where formatting tools
// write the type. Both end with the boot signature 55 AA.
std::string_view bootSectorKind(std::span<const unsigned char> sector) {
  if (sector.size() < sectorSize || sector[510] != 0x55 || sector[511] != 0xAA) return {};
  if (startsWith(sector, 3, "EXFAT   ")) return "exfat";
  if (startsWith(sector, 82, "FAT32   ") || startsWith(sector, 54, "FAT")) return "vfat";
  return {};
}

nameLimit fuseNameLimit(std::string_view kind, std::size_t statedBytes) {
  return {countsUtf16Units(kind) ? fuseNameBytes : statedBytes, maxNameUnits};
}

nameLimit volumeNameLimit(int folder) {
  const long longest = ::fpathconf(folder, _PC_NAME_MAX);
  const std::size_t stated = longest > 0 ? static_cast<std::size_t>(longest) : defaultNameMax;
  struct statfs fs {};
  if (::fstatfs(folder, &fs) != 0 || fs.f_type != FUSE_SUPER_MAGIC) return {stated, maxNameUnits};
  return fuseNameLimit(fuseKind(folder), stated);
}

}  // namespace sail
