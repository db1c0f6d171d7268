/*
 * Builds and recognises temporary names that carry their own check digits. Maker and tester both
 * compute the last ten digits from the first ten with the same mixing, so changing it would leave
 * names already on disk unrecognised. The looser form test takes any nonzero count of digits.
 */
#include "files/part_names.h"

#include <algorithm>
#include <cstdio>

namespace sail {
namespace {

constexpr std::uint64_t tenDigits = 10'000'000'000;
constexpr std::size_t checkedDigits = 20;

bool allDigits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view digitsOf(std::string_view name) {
  if (!name.starts_with(partPrefix) || !name.ends_with(partSuffix)) return {};
  // Keeps the unsigned length subtraction below from wrapping.
  if (name.size() < partPrefix.size() + partSuffix.size()) return {};
  return name.substr(partPrefix.size(), name.size() - partPrefix.size() - partSuffix.size());
}

// A fixed mixing of the ten random digits (the SplitMix64 finaliser).
std::uint64_t checkOf(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EB;
  return (value ^ (value >> 31)) % tenDigits;
}

std::string tenDigitText(std::uint64_t value) {
  // Ten digits and the NUL; a value of tenDigits or more would be cut short.
  char text[11];
  std::snprintf(text, sizeof text, "%010llu", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

bool hasPartForm(std::string_view name) {
  return allDigits(digitsOf(name));
}

std::string checkedPartName(std::uint64_t random) {
  // 10'000'000'007 becomes 7, which is written as 0000000007.
  const std::uint64_t value = random % tenDigits;
  return std::string(partPrefix) + tenDigitText(value) + tenDigitText(checkOf(value)) +
         std::string(partSuffix);
}

bool isCheckedPartName(std::string_view name) {
  const std::string_view digits = digitsOf(name);
  if (digits.size() != checkedDigits || !allDigits(digits)) return false;
  std::uint64_t value = 0;
  for (const char c : digits.substr(0, checkedDigits / 2)) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Compared as text, so leading zeros of the check count.
  return digits.substr(checkedDigits / 2) == tenDigitText(checkOf(value));
}

}  // namespace sail
