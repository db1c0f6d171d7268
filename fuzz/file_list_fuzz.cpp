// The file-list decoder on arbitrary bytes: it never crashes, and a list it accepts encodes into
// JSON that decodes to the same list. Protocol 2's rule for entry names accepts only relative
// paths of safe names that stay below the save directory, and the summary of a list counts
// every file once.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/names.h"
#include "fuzz/require.h"
#include "session/entry_paths.h"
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

  std::size_t fileEntries = 0;
  for (const fileInfo& f : *files) {
    if (!isFolderEntry(f)) ++fileEntries;
    if (!safeEntry(f)) continue;
    const auto parts = pathComponents(f.Name);
    fuzzing::require(!f.Name.starts_with('/') && parts.size() <= maxPathComponents,
                     "an accepted path is relative and not too deep");
    for (const std::string_view part : parts) {
      fuzzing::require(safeName(part) && part != ".." && part != ".",
                       "every component of an accepted path is a safe name");
    }
  }
  std::size_t summarised = 0;
  for (const batchItem& item : summarise(*files)) summarised += item.files;
  fuzzing::require(summarised == fileEntries, "the summary counts every file once");
  return 0;
}
