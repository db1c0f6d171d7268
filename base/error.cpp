#include "base/error.h"

#include "base/system_message.h"

namespace sail {

error::error(errorKind kind, std::string text, int code, std::string operation)
    : kind_(kind), text_(std::move(text)), code_(code), operation_(std::move(operation)) {}

error error::wrap(std::string lead, error cause) {
  error e(errorKind::plain, std::move(lead) + cause.text());
  e.cause_ = std::make_shared<const error>(std::move(cause));
  return e;
}

const error& error::root() const {
  const error* e = this;
  while (e->cause_) e = e->cause_.get();
  return *e;
}

bool error::timeout() const {
  return is(*this, errorKind::timeout) || is(*this, errorKind::deadline);
}

bool is(const error& e, errorKind kind) {
  for (const error* p = &e; p != nullptr; p = p->cause()) {
    if (p->kind() == kind) return true;
  }
  return false;
}

bool hasText(const error& e, const std::string& text) {
  for (const error* p = &e; p != nullptr; p = p->cause()) {
    if (p->text() == text) return true;
  }
  return false;
}

error closedError() {
  return {errorKind::closed, "use of closed network connection"};
}
error timeoutError() {
  return {errorKind::timeout, "i/o timeout"};
}
error eofError() {
  return {errorKind::eof, "EOF"};
}
error unexpectedEofError() {
  return {errorKind::unexpectedEof, "unexpected EOF"};
}
error cancelledError() {
  return {errorKind::cancelled, "context canceled"};
}
error deadlineError() {
  return {errorKind::deadline, "context deadline exceeded"};
}

error osError(int code, std::string operation, const std::string& subject) {
  std::string text = systemMessage(code);
  if (!subject.empty()) text = subject + ": " + text;
  return {errorKind::os, std::move(text), code, std::move(operation)};
}

}  // namespace sail
