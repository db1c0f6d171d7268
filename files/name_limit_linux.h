// The longest name a Linux volume holds. Most file systems state it themselves, in bytes
// (fpathconf's NAME_MAX). FAT and exFAT count their names in UTF-16 units, 255 of them: through
// the kernel's drivers they state 1,530 bytes (six for each unit, the worst case of their
// character sets), which the unit limit then decides; through FUSE they state 255, the limit of
// FUSE's own statfs, although their units take up to three bytes each. A FUSE volume is
// therefore asked what it is: its mount names a subtype ("fuse.fusefat"), or, where it names
// none (exfat-fuse mounts as plain "fuseblk"), its block device says so in its first sector or
// in what udev found on it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/names.h"

namespace sail {

// The longest name that FUSE passes to a file system, in bytes.
inline constexpr std::size_t fuseNameBytes = 1024;
// No Linux file system holds a name of more than 255 UTF-16 code units.
inline constexpr std::size_t maxNameUnits = 255;

// The file-system type of the mount of device `major`:`minor` in `mountinfo` (the text of
// /proc/self/mountinfo): "ext4", "fuse.fusefat", "fuseblk"; none when no mount has it.
[[nodiscard]] std::optional<std::string> mountType(std::string_view mountinfo, unsigned major,
                                                   unsigned minor);
// The file system that a FUSE mount type names: "fusefat" of "fuse.fusefat", "exfat" of
// "fuseblk.exfat"; empty for plain "fuse" or "fuseblk".
[[nodiscard]] std::string_view fuseSubtype(std::string_view type);
// The file system whose first sector is `sector` ("exfat" or "vfat"), as udev's ID_FS_TYPE
// names it; empty for any other or too short a sector.
[[nodiscard]] std::string_view bootSectorKind(std::span<const unsigned char> sector);
// The limit of a FUSE volume of `kind` (a subtype or a udev ID_FS_TYPE, empty when unknown) that
// states `statedBytes` as its NAME_MAX: FAT and exFAT names by their units, any other by what it
// states.
[[nodiscard]] nameLimit fuseNameLimit(std::string_view kind, std::size_t statedBytes);

// The limit of the volume that holds the open folder `folder`.
[[nodiscard]] nameLimit volumeNameLimit(int folder);

}  // namespace sail
