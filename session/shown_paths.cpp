#include "session/shown_paths.h"

#include <algorithm>
#include <utility>

namespace sail {
namespace {

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

// `e` read with its subject, wherever it appears in the text, replaced by `shown` (and the
// colon after it dropped when `shown` is empty).
error withSubject(error e, const std::string& subject, std::string shown) {
  std::string text = userText(e);
  const std::string lead = subject + "：";
  const auto at = text.find(lead);
  if (at == std::string::npos) return e;
  text.replace(at, lead.size(), shown.empty() ? shown : shown + "：");
  return error::over(std::move(text), std::move(e));
}

}  // namespace

error shownBelow(error e, const std::string& folder) {
  const error* named = subjectOf(e);
  if (named == nullptr || folder.empty()) return e;
  const std::string subject = named->subject();
  std::size_t start = folder.size();
  if (isSeparator(folder.back())) --start;
  if (subject.size() <= start + 1 || !subject.starts_with(folder.substr(0, start)) ||
      !isSeparator(subject[start])) {
    return e;
  }
  std::string below = subject.substr(start + 1);
  std::ranges::replace(below, '\\', '/');
  return withSubject(std::move(e), subject, std::move(below));
}

error shownWithout(error e, const std::string& path) {
  const error* named = subjectOf(e);
  if (named == nullptr || named->subject() != path) return e;
  const std::string subject = named->subject();
  return withSubject(std::move(e), subject, {});
}

}  // namespace sail
