// What the window and the command line tell a person about a key they carry by hand: the key in
// groups of four for reading aloud, and what is wrong with one that does not read.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "pairing/invitation.h"

namespace sail {

// The characters of `typed` in groups of four, six groups a line; empty when there are none.
// Only for reading: the key box and the clipboard keep the key as it is.
[[nodiscard]] std::string groupedKey(std::string_view typed);

// The second line under the key sentence, saying what is wrong; empty when the text cannot tell.
[[nodiscard]] std::string keyProblemLine(const keyProblem& problem);

// The failure a person reads for `problem`: the key sentence, then the line above when there is
// one. It answers `is(e, keyFormatError)`.
[[nodiscard]] error keyError(const keyProblem& problem);

// readKey with its problem told as keyError.
[[nodiscard]] result<invitation> readTypedKey(std::string_view text);

}  // namespace sail
