#include "app/cli/choices.h"

#include "base/ascii.h"

namespace sail::cli {
namespace {

std::string_view trimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool acceptsBatch(std::string_view line) {
  const std::string answer = lowerAscii(trimBlanks(line));
  return answer == "y" || answer == "yes";
}

}  // namespace sail::cli
