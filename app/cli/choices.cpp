/*
 * Trims and lower-cases the typed line, then compares it with two accepted words.
 */
#include "app/cli/choices.h"

#include "base/ascii.h"

namespace sail::cli {
bool acceptsBatch(std::string_view line) {
  const std::string answer = lowerAscii(trimAsciiBlanks(line));
  return answer == "y" || answer == "yes";
}

}  // namespace sail::cli
