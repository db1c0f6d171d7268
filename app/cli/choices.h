// Decisions of the command-line front end that depend only on data: how a typed answer reads.
#pragma once

#include <string_view>

namespace sail::cli {

// True when the typed line accepts the batch ("y" or "yes", any case, surrounding blanks
// ignored); everything else, an empty line included, declines.
[[nodiscard]] bool acceptsBatch(std::string_view line);

}  // namespace sail::cli
