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

// `text` without the spaces, tabs and line breaks around it.
[[nodiscard]] inline std::string_view trimAsciiBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace sail
