#include "session/save.h"

#include "session/names.h"
#include "session/part_names.h"
#include "session/texts.h"

namespace sail {

status saveWithoutOverwrite(partFile& part, const std::string& name, nameLimit limit) {
  for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
    const std::string candidate = candidateName(name, attempt, limit);
    // A received file never takes the form of a temporary name, so that the clean-up of
    // abandoned temporary files can never take it for one; its numbered variant never has it.
    if (hasPartForm(candidate)) continue;
    auto linked = part.link(candidate);
    if (!linked) return fail(linked.error());
    if (*linked == linkOutcome::linked) return {};
  }
  return fail(texts::tooManyNames);
}

}  // namespace sail
