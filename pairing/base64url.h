// Base64url without padding (the URL-safe alphabet of RFC 4648), decoded strictly: keys are
// typed and pasted by people, so anything that is not exactly one canonical encoding is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sail::base64url {

// True for the 64 characters of the alphabet.
[[nodiscard]] bool inAlphabet(char32_t c);

[[nodiscard]] std::string encode(std::span<const std::uint8_t> data);

// The bytes of `text`, or nullopt when it is not canonical unpadded base64url: a character
// outside the alphabet (including "="), a final group of one character, or a final group whose
// unused low bits are not zero. Carriage returns and line feeds anywhere are skipped.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace sail::base64url
