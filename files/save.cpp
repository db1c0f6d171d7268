#include "files/save.h"

#include "files/names.h"
#include "files/part_names.h"

namespace sail {

status takeFreeName(const std::string& name, nameLimit limit,
                    const std::function<result<bool>(const std::string&)>& take) {
  for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
    const std::string candidate = candidateName(name, attempt, limit);
    // A received entry never takes the form of a temporary name, so that the clean-up of
    // abandoned temporary files can never take it for one; its numbered variant never has it.
    if (hasPartForm(candidate)) continue;
    auto taken = take(candidate);
    if (!taken) return fail(taken.error());
    if (*taken) return {};
  }
  return fail(tooManyNames);
}

status saveWithoutOverwrite(partFile& part, const std::string& name, nameLimit limit) {
  return takeFreeName(name, limit, [&](const std::string& candidate) -> result<bool> {
    auto linked = part.link(candidate);
    if (!linked) return fail(linked.error());
    return *linked == linkOutcome::linked;
  });
}

}  // namespace sail
