// Error values that keep their cause. Nothing in the core throws: every step that can fail
// returns std::expected<T, error>, and a wrapped error can still be asked what it was caused by.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace sail {

enum class errorKind {
  plain,          // a sentence of our own
  closed,         // "use of closed network connection"
  timeout,        // "i/o timeout"
  eof,            // "EOF"
  unexpectedEof,  // "unexpected EOF"
  cancelled,      // "context canceled"
  deadline,       // "context deadline exceeded"
  os,             // an operating-system error with its code and the system's text
  peerEnded,      // the peer ended the pairing in an orderly way
};

// The identity of one of our own failures, so that code tells it apart from every other without
// comparing sentences: each is one object with static storage, defined by the layer that raises
// it, and an error made from it answers `is(e, thatSentinel)` through every wrapping.
class sentinel {
 public:
  explicit constexpr sentinel(std::string_view text) : text_(text) {}
  sentinel(const sentinel&) = delete;
  sentinel& operator=(const sentinel&) = delete;
  // The sentence a user reads.
  constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

class error {
 public:
  error(errorKind kind, std::string text, int code = 0, std::string operation = {});
  // A plain error with the sentinel's text and identity.
  explicit error(const sentinel& s);

  // A plain error with its own text.
  static error plain(std::string text) { return {errorKind::plain, std::move(text)}; }
  // `lead` followed by the cause's `userText`; the cause stays reachable through `cause()`.
  // Both wrapping forms use it: "sentence。\n" + cause and "lead-in：" + cause.
  static error wrap(std::string lead, error cause);
  // `cause` as the failure of `operation` on `subject` (the address or the file it was about):
  // the same kind and code, the text "`subject`：" + the cause's text, the cause reachable.
  static error at(std::string operation, std::string subject, error cause);
  // A message that stands for many failures: its text is `text` alone, and `cause`, what actually
  // failed, stays reachable for code and tests without being what the user reads.
  static error over(std::string text, error cause);

  errorKind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  // The operating-system code of an `os` error, 0 otherwise.
  int code() const { return code_; }
  // The call that failed, for code and tests ("open", "dial", "ShellExecuteW"); empty for errors
  // that are not the system's. Never part of the text, which users read.
  const std::string& operation() const { return operation_; }
  // The address or the file the failed call was about ("192.168.1.20:4000", a path), as a value
  // beside the text; empty when the error names none.
  const std::string& subject() const { return subject_; }
  const error* cause() const { return cause_.get(); }
  // The innermost error of the chain.
  const error& root() const;
  // True for the connection time-out and for a passed token deadline.
  bool timeout() const;

 private:
  errorKind kind_;
  std::string text_;
  int code_ = 0;
  std::string operation_;
  std::string subject_;
  const sentinel* sentinel_ = nullptr;
  std::shared_ptr<const error> cause_;

  friend bool is(const error& e, const sentinel& s);
  friend error osError(int code, std::string operation, const std::string& subject);
};

// The text a user reads for `e`: our own stream, deadline and cancellation errors in Chinese
// (after their subject and a full-width colon, when they name one), every other error its text.
// The values themselves keep their texts; a wrapping error shows its cause this way.
[[nodiscard]] std::string userText(const error& e);

// True when `e` or any error it wraps is of `kind`.
[[nodiscard]] bool is(const error& e, errorKind kind);
// True when `e` or any error it wraps was made from `s`.
[[nodiscard]] bool is(const error& e, const sentinel& s);
// The first error of the chain, from `e` inwards, that names a subject; null when none does.
[[nodiscard]] const error* subjectOf(const error& e);

error closedError();
error timeoutError();
error eofError();
error unexpectedEofError();
error cancelledError();
error deadlineError();
// An operating-system error: `code` is errno on POSIX and GetLastError/WSAGetLastError on Windows.
// Its text is the system's own message, after "`subject`：" when a subject (the file or the
// address the call was about) is given; `operation` and `subject` are kept beside it as values.
error osError(int code, std::string operation, const std::string& subject = {});

template <class T>
using result = std::expected<T, error>;
using status = std::expected<void, error>;

inline std::unexpected<error> fail(error e) {
  return std::unexpected<error>(std::move(e));
}
inline std::unexpected<error> fail(std::string text) {
  return std::unexpected<error>(error::plain(std::move(text)));
}
inline std::unexpected<error> fail(const sentinel& s) {
  return std::unexpected<error>(error(s));
}

}  // namespace sail
