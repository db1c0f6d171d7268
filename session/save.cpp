#include "session/save.h"

#include "session/files.h"
#include "session/names.h"
#include "session/texts.h"

namespace sail {

status saveWithoutOverwrite(const std::string& tempPath, const std::string& directory,
                            const std::string& name) {
  for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
    const std::string target = joinPath(directory, numberedName(name, attempt));
    auto moved = moveNoReplace(tempPath, target);
    if (moved) return {};
    // Only a taken name is worth another attempt; any other failure is the answer.
    if (!entryExists(target)) return moved;
  }
  return fail(texts::tooManyNames);
}

}  // namespace sail
