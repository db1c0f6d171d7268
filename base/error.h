// Error values that keep their cause. Nothing in the core throws: every step that can fail
// returns std::expected<T, error>, and a wrapped error can still be asked what it was caused by.
#pragma once

#include <expected>
#include <memory>
#include <string>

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

class error {
 public:
  error(errorKind kind, std::string text, int code = 0, std::string operation = {});

  // A plain error with its own text.
  static error plain(std::string text) { return {errorKind::plain, std::move(text)}; }
  // `lead` followed by the cause's text; the cause stays reachable through `cause()`.
  // Both wrapping forms use it: "sentence。\n" + cause and "lead-in：" + cause.
  static error wrap(std::string lead, error cause);

  errorKind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  // The operating-system code of an `os` error, 0 otherwise.
  int code() const { return code_; }
  // The call that failed, for code and tests ("open", "dial", "ShellExecuteW"); empty for errors
  // that are not the system's. Never part of the text, which users read.
  const std::string& operation() const { return operation_; }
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
  std::shared_ptr<const error> cause_;
};

// True when `e` or any error it wraps is of `kind`.
[[nodiscard]] bool is(const error& e, errorKind kind);
// True when `e` or any error it wraps has exactly this text of its own (a sentinel sentence).
[[nodiscard]] bool hasText(const error& e, const std::string& text);

error closedError();
error timeoutError();
error eofError();
error unexpectedEofError();
error cancelledError();
error deadlineError();
// An operating-system error: `code` is errno on POSIX and GetLastError/WSAGetLastError on Windows.
// Its text is the system's own message, after "`subject`: " when a subject (the file or the
// address the call was about) is given; `operation` is kept beside it, out of the text.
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

}  // namespace sail
