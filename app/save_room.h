// Whether an incoming batch can be saved where it would go, found before the user is asked:
// whether files can be made in the save directory, whether the batch fits in the free space of
// its volume, and whether the volume takes its names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/transfer_ui.h"

namespace sail {

// What the system says of a save directory.
struct saveRoom {
  bool writable = true;                    // a file could be made in it
  std::optional<std::uint64_t> freeBytes;  // free space of its volume for this user, if known
  bool asciiNamesOnly = false;  // its volume refuses every name with a character outside ASCII
};

// The room in `directory` as this machine reports it: a temporary file is made there (and
// dropped at once) to learn whether it can be written, and two empty files, one with an ASCII
// name and one without, to learn whether its volume takes names outside ASCII (fusefat does
// not).
[[nodiscard]] saveRoom systemSaveRoom(const std::string& directory);

// No volume of a personal computer holds this many bytes (1 EiB): a batch of more is refused
// without asking.
inline constexpr std::uint64_t beyondAnyVolume = std::uint64_t{1} << 60;

enum class roomVerdict {
  fits,            // as far as is known, the batch can be saved
  cannotWrite,     // no file can be made in the save directory
  tooLittleSpace,  // the batch is larger than the free space of the volume
  namesRefused,    // the volume refuses some names of the batch
  impossible,      // the batch is larger than any volume: refused without asking
};

struct roomCheck {
  roomVerdict verdict = roomVerdict::fits;
  std::string text;  // what the user is told; empty when the batch fits
};

// Judges a batch of `total` bytes (as the peer announced them) against `room`.
[[nodiscard]] roomCheck checkRoom(const saveRoom& room, std::int64_t total);
// Judges `files` against `room`: their total, then their names.
[[nodiscard]] roomCheck checkRoom(const saveRoom& room, const std::vector<fileInfo>& files);

}  // namespace sail
