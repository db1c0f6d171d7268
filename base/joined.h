// Texts joined by a separator, as lists read in messages.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sail {

[[nodiscard]] inline std::string joined(std::span<const std::string> texts,
                                        std::string_view separator) {
  std::string out;
  for (const std::string& text : texts) {
    if (&text != texts.data()) out += separator;
    out += text;
  }
  return out;
}

}  // namespace sail
