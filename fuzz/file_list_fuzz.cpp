// The file-list decoder on arbitrary bytes: it never crashes, and a list it accepts encodes into
// JSON that decodes to the same list.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/require.h"
#include "session/file_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sail;
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  auto files = decodeFileList(json);
  if (!files) {
    fuzzing::require(!files.error().text().empty(), "a refused list says why");
    return 0;
  }
  auto encoded = encodeFileList(*files);
  fuzzing::require(encoded.has_value(), "an accepted list encodes");
  auto again = decodeFileList(*encoded);
  fuzzing::require(again.has_value(), "an encoded list decodes");
  fuzzing::require(*again == *files, "an encoded list decodes to the same files");
  return 0;
}
