// The reserved device names of Windows, shared by the name rule and the platform device test.
#pragma once

#include <string_view>

namespace sail {

// The part of a file name that a device lookup compares: the text up to its first dot or colon,
// with trailing spaces dropped ("nul .txt" → "nul").
[[nodiscard]] std::string_view deviceStem(std::string_view name);
// Whether `stem` is CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, COM or LPT followed by a
// superscript one, two or three, CONIN$ or CONOUT$, ignoring ASCII letter case.
[[nodiscard]] bool reservedDeviceStem(std::string_view stem);

}  // namespace sail
