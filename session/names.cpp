#include "session/names.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "base/ascii.h"
#include "session/device_names.h"
#include "session/utf8.h"

namespace sail {
namespace {

constexpr std::size_t maxNameBytes = 1020;
constexpr std::size_t maxNumberedCodePoints = 120;
constexpr std::string_view forbiddenCharacters = "\\/:*?\"<>|";
constexpr std::string_view longPrefix = R"(\\?\)";
constexpr std::string_view longUncPrefix = R"(\\?\UNC\)";
constexpr std::string_view uncPrefix = R"(\\)";

// A byte below 0x20 is always a code point of its own in UTF-8, so a byte test is exact.
bool hasControlCharacter(std::string_view name) {
  return std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool reservedDevice(std::string_view name) {
  const std::string_view stem = deviceStem(name);
  if (!reservedDeviceStem(stem)) return false;
  // "nul" alone is always a device; "nul.txt" only where the system says so.
  return stem.size() == name.size() || isDosDeviceName(name);
}

// Byte offsets of the code points of `text`, with text.size() at the end.
std::vector<std::size_t> codePointOffsets(std::string_view text) {
  std::vector<std::size_t> offsets;
  std::size_t at = 0;
  for (; at < text.size(); at += utf8::decode(text, at).length) offsets.push_back(at);
  offsets.push_back(at);
  return offsets;
}

// The extension of `name`: from its last dot to the end, not looking past a separator; empty
// when there is none or when it would be the whole name (".profile").
std::size_t extensionStart(std::string_view name) {
  const std::size_t dot = name.find_last_of(".\\/");
  if (dot == std::string_view::npos || name[dot] != '.' || dot == 0) return name.size();
  return dot;
}

}  // namespace

std::string_view deviceStem(std::string_view name) {
  std::string_view stem = name.substr(0, std::min(name.find_first_of(".:"), name.size()));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  return stem;
}

bool reservedDeviceStem(std::string_view stem) {
  static constexpr std::array<std::string_view, 6> words = {"con", "prn",    "aux",
                                                            "nul", "conin$", "conout$"};
  static constexpr std::array<std::string_view, 3> superscripts = {"\u00B9", "\u00B2", "\u00B3"};
  const std::string lower = lowerAscii(stem);
  if (std::ranges::find(words, lower) != words.end()) return true;
  if (!lower.starts_with("com") && !lower.starts_with("lpt")) return false;
  const std::string_view digit = std::string_view(lower).substr(3);
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  return std::ranges::find(superscripts, digit) != superscripts.end();
}

bool safeName(std::string_view name) {
  return !name.empty() && name.size() <= maxNameBytes && name != "." &&
         name.find_first_of(forbiddenCharacters) == std::string_view::npos &&
         !name.ends_with('.') && !name.ends_with(' ') && !hasControlCharacter(name) &&
         !reservedDevice(name);
}

std::string numberedName(std::string_view name, int attempt) {
  if (attempt <= 0) return std::string(name);
  const std::size_t split = extensionStart(name);
  const std::string_view stem = name.substr(0, split);
  const std::string_view extension = name.substr(split);
  const std::string number = " (" + std::to_string(attempt) + ")";

  const std::vector<std::size_t> stemAt = codePointOffsets(stem);
  const std::vector<std::size_t> extensionAt = codePointOffsets(extension);
  std::size_t stemKeep = stemAt.size() - 1;
  std::size_t extensionKeep = extensionAt.size() - 1;
  const std::size_t numberLength = number.size();  // ASCII only
  while (stemKeep + numberLength + extensionKeep > maxNumberedCodePoints) {
    if (stemKeep > 1) {
      --stemKeep;
    } else if (extensionKeep == 0) {
      break;
    } else {
      --extensionKeep;
    }
  }
  return std::string(stem.substr(0, stemAt[stemKeep])) + number +
         std::string(extension.substr(0, extensionAt[extensionKeep]));
}

std::string longPathForm(std::string_view path) {
  if (path.starts_with(longPrefix)) return std::string(path);
  if (path.starts_with(uncPrefix)) {
    return std::string(longUncPrefix) + std::string(path.substr(uncPrefix.size()));
  }
  return std::string(longPrefix) + std::string(path);
}

}  // namespace sail
