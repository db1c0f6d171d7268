// ASCII-only text helpers: protocol words, typed answers and device names, never user text.
#pragma once

#include <string>
#include <string_view>

namespace sail {

// `text` with A-Z lowered; every other byte (UTF-8 included) unchanged.
[[nodiscard]] inline std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace sail
