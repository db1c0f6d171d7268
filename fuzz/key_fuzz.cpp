// parseCode on arbitrary text: it never crashes, and whatever it accepts survives a round trip
// through code().
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/require.h"
#include "pairing/invitation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sail;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parseCode(text);
  if (!parsed) return 0;
  auto again = parseCode(code(*parsed));
  fuzzing::require(again.has_value(), "the key of an accepted invitation parses");
  fuzzing::require(*again == *parsed, "the key of an accepted invitation parses to it");
  return 0;
}
