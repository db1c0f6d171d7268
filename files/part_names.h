// The names of temporary files in a save folder: ".sail-courier-<digits>.part".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sail {

inline constexpr std::string_view partPrefix = ".sail-courier-";
inline constexpr std::string_view partSuffix = ".part";

// Whether `name` is ".sail-courier-", one or more decimal digits and ".part": the form of every
// temporary name, whichever program or version made it. A received file is never saved under
// such a name.
[[nodiscard]] bool hasPartForm(std::string_view name);

// The temporary name that a receiver on this system makes from `random`: twenty digits, ten taken
// from `random` and ten that check them. The check is no secret; it makes a form that neither
// chance nor a user's naming produces, so that a name of this form found in a save folder is a
// receiver's temporary file and not a file of the user's.
[[nodiscard]] std::string checkedPartName(std::uint64_t random);
// Whether `name` is of the form that checkedPartName makes.
[[nodiscard]] bool isCheckedPartName(std::string_view name);

}  // namespace sail
