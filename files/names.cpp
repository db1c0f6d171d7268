#include "files/names.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"
#include "files/device_names.h"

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

bool isDirectionControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool reservedDevice(std::string_view name) {
  const std::string_view stem = deviceStem(name);
  if (!reservedDeviceStem(stem)) return false;
  // "nul" alone is always a device; "nul.txt" only where the system says so.
  return stem.size() == name.size() || isDosDeviceName(name);
}

// The extension of `name`: from its last dot to the end, not looking past a separator; empty
// when there is none or when it would be the whole name (".profile").
std::size_t extensionStart(std::string_view name) {
  const std::size_t dot = name.find_last_of(".\\/");
  if (dot == std::string_view::npos || name[dot] != '.' || dot == 0) return name.size();
  return dot;
}

// One code point of a name: its length in bytes of UTF-8 and in UTF-16 code units.
struct piece {
  std::size_t bytes;
  std::size_t units;
};

std::vector<piece> piecesOf(std::string_view text) {
  std::vector<piece> pieces;
  for (std::size_t at = 0; at < text.size();) {
    const utf8::unit u = utf8::decode(text, at);
    pieces.push_back({u.length, u.codePoint > 0xFFFF ? std::size_t{2} : std::size_t{1}});
    at += u.length;
  }
  return pieces;
}

// A part of a name that loses whole code points from its end.
class cuttable {
 public:
  explicit cuttable(std::string_view text) : text_(text), pieces_(piecesOf(text)) {
    for (const piece& p : pieces_) units_ += p.units;
  }
  std::size_t codePoints() const { return pieces_.size(); }
  std::size_t bytes() const { return text_.size(); }
  std::size_t units() const { return units_; }
  void dropLast() {
    units_ -= pieces_.back().units;
    text_.remove_suffix(pieces_.back().bytes);
    pieces_.pop_back();
  }
  std::string_view kept() const { return text_; }

 private:
  std::string_view text_;
  std::vector<piece> pieces_;
  std::size_t units_ = 0;
};

// The stem loses code points while it has more than one, then the extension. A cut name that the
// name rule refuses is cut further: one that ends in a dot or a space (Windows would drop those
// from the end) or whose stem became a device name ("nul.…" from "nulab.…").
std::string shortenedName(std::string_view name, int attempt, std::optional<nameLimit> limit) {
  const std::size_t split = extensionStart(name);
  cuttable stem(name.substr(0, split));
  cuttable extension(name.substr(split));
  const std::string number = attempt > 0 ? " (" + std::to_string(attempt) + ")" : "";
  const std::size_t codePointLimit = attempt > 0 ? maxNumberedCodePoints : SIZE_MAX;
  const auto candidate = [&] {
    return std::string(stem.kept()) + number + std::string(extension.kept());
  };
  const auto tooLong = [&] {
    // The number text is ASCII: one byte and one unit per code point.
    return stem.codePoints() + number.size() + extension.codePoints() > codePointLimit ||
           (limit && (stem.bytes() + number.size() + extension.bytes() > limit->utf8Bytes ||
                      stem.units() + number.size() + extension.units() > limit->utf16Units));
  };
  bool cut = false;
  while (tooLong() || (cut && !safeName(candidate()))) {
    if (stem.codePoints() > 1) {
      stem.dropLast();
    } else if (extension.codePoints() == 0) {
      break;
    } else {
      extension.dropLast();
    }
    cut = true;
  }
  return candidate();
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
         !hasDirectionControl(name) && !reservedDevice(name);
}

bool hasDirectionControl(std::string_view name) {
  for (std::size_t at = 0; at < name.size();) {
    const utf8::unit u = utf8::decode(name, at);
    if (isDirectionControl(u.codePoint)) return true;
    at += u.length;
  }
  return false;
}

std::string withDirectionControlsShown(std::string_view name) {
  std::string shown;
  for (std::size_t at = 0; at < name.size();) {
    const utf8::unit u = utf8::decode(name, at);
    if (isDirectionControl(u.codePoint)) {
      char code[16];
      std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(u.codePoint));
      shown += code;
    } else {
      shown.append(name.substr(at, u.length));
    }
    at += u.length;
  }
  return shown;
}

std::string numberedName(std::string_view name, int attempt) {
  return shortenedName(name, attempt, std::nullopt);
}

std::string candidateName(std::string_view name, int attempt, nameLimit limit) {
  return shortenedName(name, attempt, limit);
}

std::string longPathForm(std::string_view path) {
  if (path.starts_with(longPrefix)) return std::string(path);
  if (path.starts_with(uncPrefix)) {
    return std::string(longUncPrefix) + std::string(path.substr(uncPrefix.size()));
  }
  return std::string(longPrefix) + std::string(path);
}

}  // namespace sail
