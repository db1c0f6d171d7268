// safeName and the numbered names built from an accepted name: whatever the attempt number, the
// name to save under is a single component inside the save folder, on Linux and on Windows, and
// fitted to a volume's limit it is still a name that the rule accepts, within that limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "files/names.h"
#include "fuzz/require.h"

namespace {

constexpr std::size_t maxNumberedCodePoints = 120;

void checkComponent(const std::string& name) {
  using sail::fuzzing::require;
  require(!name.empty() && name != "." && name != "..", "a numbered name names a file");
  require(name.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos,
          "a numbered name holds no separator, stream marker or NUL");
  const std::filesystem::path folder = "/save";
  const auto inside = (folder / name).lexically_normal();
  require(inside.parent_path() == folder, "a numbered name stays inside the save folder");
  require(inside.filename() == name, "a numbered name is the whole last component");
}

}  // namespace

// The first four bytes pick the attempt number, the rest is the name the peer sent.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sail;
  std::uint32_t picked = 0;
  if (size >= sizeof picked) {
    std::memcpy(&picked, data, sizeof picked);
    data += sizeof picked;
    size -= sizeof picked;
  }
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  if (!safeName(name)) return 0;
  const int last = static_cast<int>(picked & 0x7fffffffU);
  for (const int attempt : {0, 1, 2, 10, last}) {
    const std::string numbered = numberedName(name, attempt);
    checkComponent(numbered);
    if (attempt > 0) {
      fuzzing::require(utf8::count(numbered) <= maxNumberedCodePoints,
                       "a numbered name is shortened to its limit");
    }
    for (const nameLimit limit : {nameLimit{255, 255}, nameLimit{nameLimit::unlimited, 255}}) {
      const std::string fitted = candidateName(name, attempt, limit);
      checkComponent(fitted);
      fuzzing::require(safeName(fitted), "a fitted name passes the name rule");
      fuzzing::require(fitted.size() <= limit.utf8Bytes, "a fitted name keeps the byte limit");
    }
  }
  return 0;
}
