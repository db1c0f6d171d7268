#include "session/save.h"

#include "session/names.h"
#include "session/texts.h"

namespace sail {

status saveWithoutOverwrite(partFile& part, const std::string& name, nameLimit limit) {
  for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
    auto linked = part.link(candidateName(name, attempt, limit));
    if (!linked) return fail(linked.error());
    if (*linked == linkOutcome::linked) return {};
  }
  return fail(texts::tooManyNames);
}

}  // namespace sail
