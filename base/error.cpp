/*
 * Builds error values and walks their cause chains. Each wrapping moves the cause into a shared
 * constant object, so copies of an error share one chain, and the searches go from the outermost
 * error inwards. The stored text stays as it was made; userText chooses the Chinese wording by
 * kind only when a text is to be shown.
 */
#include "base/error.h"

#include "base/system_message.h"

namespace sail {

error::error(errorKind kind, std::string text, int code, std::string operation)
    : kind_(kind), text_(std::move(text)), code_(code), operation_(std::move(operation)) {}

error::error(const sentinel& s) : kind_(errorKind::plain), text_(s.text()), sentinel_(&s) {}

error error::wrap(std::string lead, error cause) {
  // The cause's text must be read before the next line moves the cause away.
  error e(errorKind::plain, std::move(lead) + userText(cause));
  e.cause_ = std::make_shared<const error>(std::move(cause));
  return e;
}

error error::over(std::string text, error cause) {
  error e(errorKind::plain, std::move(text));
  e.cause_ = std::make_shared<const error>(std::move(cause));
  return e;
}

error error::at(std::string operation, std::string subject, error cause) {
  // Takes the cause's raw text, not its userText, since the kept kind lets userText translate
  // later. For subject "a.txt" and an eof cause the text is "a.txt：EOF", while userText gives
  // "a.txt：对方已关闭连接。".
  std::string text = subject.empty() ? cause.text() : subject + "：" + cause.text();
  error e(cause.kind(), std::move(text), cause.code(), std::move(operation));
  e.subject_ = std::move(subject);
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

std::string userText(const error& e) {
  const char* words = nullptr;
  switch (e.kind()) {
    case errorKind::closed:
      words = "连接已关闭。";
      break;
    case errorKind::timeout:
    case errorKind::deadline:
      words = "等待超时。";
      break;
    case errorKind::eof:
      words = "对方已关闭连接。";
      break;
    case errorKind::unexpectedEof:
      words = "数据在中途意外结束。";
      break;
    case errorKind::cancelled:
      words = "操作已取消。";
      break;
    default:
      // Texts made by `at` and osError already begin with the subject, so adding it here would
      // show it twice.
      return e.text();
  }
  return e.subject().empty() ? std::string(words) : e.subject() + "：" + words;
}

bool is(const error& e, errorKind kind) {
  for (const error* p = &e; p != nullptr; p = p->cause()) {
    if (p->kind() == kind) return true;
  }
  return false;
}

bool is(const error& e, const sentinel& s) {
  for (const error* p = &e; p != nullptr; p = p->cause()) {
    // Compares addresses, not sentences: two sentinels with equal text remain different failures.
    if (p->sentinel_ == &s) return true;
  }
  return false;
}

const error* subjectOf(const error& e) {
  for (const error* p = &e; p != nullptr; p = p->cause()) {
    if (!p->subject().empty()) return p;
  }
  return nullptr;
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
  if (!subject.empty()) text = subject + "：" + text;
  error e(errorKind::os, std::move(text), code, std::move(operation));
  e.subject_ = subject;
  return e;
}

}  // namespace sail
