#include "net/tls.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace sail {
namespace {

using namespace std::chrono_literals;

// The incoming buffer: one underlying read fills at most this much.
constexpr std::size_t incomingSize = 256 * 1024;
// Plaintext encrypted per SSL_write.
constexpr std::size_t writeSlice = 256 * 1024;
// Records are handed to the underlying connection once this many bytes of them are waiting (or
// the write ends): every send costs a system call, and far more under some emulators, so a
// gigabyte goes out in about a thousand of them. A record is never cut or changed for it.
constexpr std::size_t sendBatch = 1024 * 1024;
// How long Close may wait to hand close_notify to the underlying connection.
constexpr auto closeNotifyLimit = 100ms;

class tlsConn;
BIO_METHOD* connectionBio();

// The result of one SSL_* call, taken under the SSL lock.
struct sslOutcome {
  int ret = 0;
  int code = SSL_ERROR_NONE;
  error failure = closedError();  // meaningful for SSL_ERROR_SSL and SSL_ERROR_SYSCALL
};

class tlsConn final : public tlsConnection {
 public:
  tlsConn(connPtr raw, SSL* ssl) : raw_(std::move(raw)), ssl_(ssl), in_(incomingSize) {}
  ~tlsConn() override { SSL_free(ssl_); }
  tlsConn(const tlsConn&) = delete;
  tlsConn& operator=(const tlsConn&) = delete;

  status Handshake() override {
    std::scoped_lock serial(readMu_, writeMu_);
    if (closed_) return fail(closedError());
    for (;;) {
      const sslOutcome out = call([this] { return SSL_do_handshake(ssl_); });
      const status sent = flushLocked();
      if (out.ret == 1) return sent;
      if (out.code != SSL_ERROR_WANT_READ) return fail(out.failure);
      if (!sent) return sent;
      if (auto more = fill(); !more) return more;
    }
  }

  std::string alpn() const override {
    std::lock_guard lock(sslMu_);
    const unsigned char* data = nullptr;
    unsigned int len = 0;
    SSL_get0_alpn_selected(ssl_, &data, &len);
    return data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data), len);
  }

  std::string cipher() const override {
    std::lock_guard lock(sslMu_);
    const SSL_CIPHER* suite = SSL_get_current_cipher(ssl_);
    const char* name = suite == nullptr ? nullptr : SSL_CIPHER_standard_name(suite);
    return name == nullptr ? std::string() : std::string(name);
  }

  result<std::size_t> Read(std::span<std::byte> buffer) override {
    std::lock_guard serial(readMu_);
    if (closed_) return fail(closedError());
    if (buffer.empty()) return 0;
    const int want = static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX));
    for (;;) {
      // Only records that SSL_read itself produced (answers to post-handshake messages) are
      // flushed here. Records a concurrent Write has just made are that Write's to send: waiting
      // for them here would wait on a Write that may be blocked until the peer reads, while the
      // peer's own Read waits the same way on us.
      bool answered = false;
      const sslOutcome out = call([&] {
        const std::size_t before = out_.size();
        const int ret = SSL_read(ssl_, buffer.data(), want);
        answered = out_.size() > before;
        return ret;
      });
      if (answered) {
        if (auto sent = flush(); !sent) return fail(sent.error());
      }
      if (out.ret > 0) return static_cast<std::size_t>(out.ret);
      if (out.code == SSL_ERROR_ZERO_RETURN) return fail(eofError());
      if (out.code != SSL_ERROR_WANT_READ) return fail(out.failure);
      if (auto more = fill(); !more) return fail(more.error());
    }
  }

  status Write(std::span<const std::byte> data) override {
    const std::span<const std::byte> pieces[] = {data};
    return WriteBuffers(pieces);
  }

  // Each piece is encrypted as a Write of it alone would be, so the records are the same; they
  // only go out together.
  status WriteBuffers(std::span<const std::span<const std::byte>> pieces) override {
    std::lock_guard serial(writeMu_);
    if (closed_) return fail(closedError());
    if (broken_) return fail(*broken_);
    for (auto data : pieces) {
      while (!data.empty()) {
        const auto slice = data.first(std::min(data.size(), writeSlice));
        auto waiting = seal(slice);
        if (!waiting) return fail(waiting.error());
        if (*waiting >= sendBatch) {
          if (auto sent = flushLocked(); !sent) return sent;
        }
        data = data.subspan(slice.size());
      }
    }
    return flushLocked();
  }

  status Close() override {
    if (closed_.exchange(true)) return fail(closedError());
    if (writeMu_.try_lock()) {
      std::lock_guard held(writeMu_, std::adopt_lock);
      sendCloseNotify();
    }
    return raw_->Close();
  }

  endpoint LocalAddr() const override { return raw_->LocalAddr(); }
  endpoint RemoteAddr() const override { return raw_->RemoteAddr(); }
  status SetReadDeadline(timePoint t) override { return raw_->SetReadDeadline(t); }
  status SetWriteDeadline(timePoint t) override { return raw_->SetWriteDeadline(t); }

  // BIO side, always called by OpenSSL under sslMu_.
  std::size_t takeIncoming(char* out, std::size_t len) {
    const std::size_t n = std::min(len, tail_ - head_);
    std::memcpy(out, in_.data() + head_, n);
    head_ += n;
    return n;
  }
  void putOutgoing(const char* data, std::size_t len) {
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    out_.insert(out_.end(), bytes, bytes + len);
  }

 private:
  template <class Fn>
  sslOutcome call(Fn fn) {
    std::lock_guard lock(sslMu_);
    ERR_clear_error();
    sslOutcome out;
    out.ret = fn();
    if (out.ret > 0) return out;
    out.code = SSL_get_error(ssl_, out.ret);
    if (out.code == SSL_ERROR_SSL || out.code == SSL_ERROR_SYSCALL) out.failure = tlsError("tls");
    return out;
  }

  // Encrypts `slice` into records in the outgoing buffer; how many bytes of records wait there.
  // The caller holds writeMu_.
  result<std::size_t> seal(std::span<const std::byte> slice) {
    const int len = static_cast<int>(slice.size());
    std::size_t waiting = 0;
    const sslOutcome out = call([&] {
      const int ret = SSL_write(ssl_, slice.data(), len);
      waiting = out_.size();
      return ret;
    });
    if (out.ret > 0) return waiting;
    broken_ =
        out.code == SSL_ERROR_WANT_READ ? error::plain("tls: handshake not complete") : out.failure;
    return fail(*broken_);
  }

  status flush() {
    std::lock_guard serial(writeMu_);
    return flushLocked();
  }

  // Writes the records waiting in the outgoing buffer; the caller holds writeMu_.
  status flushLocked() {
    if (broken_) return fail(*broken_);
    {
      std::lock_guard lock(sslMu_);
      sending_.clear();
      sending_.swap(out_);
    }
    if (sending_.empty()) return {};
    if (auto sent = raw_->Write(sending_); !sent) {
      broken_ = sent.error();
      return sent;
    }
    return {};
  }

  // Reads from the underlying connection into the free tail of the incoming buffer; the caller
  // holds readMu_, so nobody else moves the tail.
  status fill() {
    std::span<std::byte> room;
    {
      std::lock_guard lock(sslMu_);
      if (head_ == tail_) {
        head_ = tail_ = 0;
      } else if (head_ > 0) {
        std::memmove(in_.data(), in_.data() + head_, tail_ - head_);
        tail_ -= head_;
        head_ = 0;
      }
      room = std::span(in_).subspan(tail_);
    }
    auto n = raw_->Read(room);
    if (!n) return fail(n.error());
    std::lock_guard lock(sslMu_);
    tail_ += *n;
    return {};
  }

  void sendCloseNotify() {
    if (broken_) return;
    {
      std::lock_guard lock(sslMu_);
      if (SSL_is_init_finished(ssl_) != 1) return;
      ERR_clear_error();
      (void)SSL_shutdown(ssl_);
    }
    (void)raw_->SetWriteDeadline(clock::now() + closeNotifyLimit);
    (void)flushLocked();
  }

  const connPtr raw_;
  SSL* const ssl_;
  mutable std::mutex sslMu_;  // the SSL object and both buffers' bookkeeping
  std::mutex readMu_;         // one Read (or the handshake) at a time
  std::mutex writeMu_;        // one writer of the underlying connection at a time
  std::atomic<bool> closed_{false};
  std::optional<error> broken_;  // guarded by writeMu_

  std::vector<std::byte> in_;  // [head_, tail_) is unread
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  std::vector<std::byte> out_;      // records OpenSSL wrote, not yet taken
  std::vector<std::byte> sending_;  // records being written; guarded by writeMu_
};

int bioRead(BIO* bio, char* out, std::size_t len, std::size_t* done) {
  BIO_clear_retry_flags(bio);
  auto* self = static_cast<tlsConn*>(BIO_get_data(bio));
  *done = self->takeIncoming(out, len);
  if (*done > 0) return 1;
  BIO_set_retry_read(bio);
  return 0;
}

int bioWrite(BIO* bio, const char* data, std::size_t len, std::size_t* done) {
  BIO_clear_retry_flags(bio);
  static_cast<tlsConn*>(BIO_get_data(bio))->putOutgoing(data, len);
  *done = len;
  return 1;
}

long bioCtrl(BIO*, int cmd, long, void*) {
  return cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

int bioCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD* connectionBio() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "sail connection");
    if (m == nullptr) return m;
    BIO_meth_set_read_ex(m, bioRead);
    BIO_meth_set_write_ex(m, bioWrite);
    BIO_meth_set_ctrl(m, bioCtrl);
    BIO_meth_set_create(m, bioCreate);
    return m;
  }();
  return method;
}

}  // namespace

error tlsError(const std::string& operation) {
  const unsigned long code = ERR_peek_last_error();
  if (code == 0) return {errorKind::plain, "unexpected failure", 0, operation};
  char reason[256] = {};
  ERR_error_string_n(code, reason, sizeof reason);
  const char* short_reason = ERR_reason_error_string(code);
  ERR_clear_error();
  return {errorKind::plain, short_reason != nullptr ? short_reason : reason, 0, operation};
}

result<std::shared_ptr<tlsConnection>> tlsConnection::make(connPtr raw, SSL_CTX* ctx, side role) {
  ERR_clear_error();
  BIO_METHOD* method = connectionBio();
  if (method == nullptr) return fail(tlsError("tls"));
  SSL* ssl = SSL_new(ctx);
  if (ssl == nullptr) return fail(tlsError("tls"));
  BIO* bio = BIO_new(method);
  if (bio == nullptr) {
    SSL_free(ssl);
    return fail(tlsError("tls"));
  }
  auto conn = std::make_shared<tlsConn>(std::move(raw), ssl);
  BIO_set_data(bio, conn.get());
  SSL_set_bio(ssl, bio, bio);
  SSL_set_read_ahead(ssl, 1);
  if (role == side::client) {
    SSL_set_connect_state(ssl);
  } else {
    SSL_set_accept_state(ssl);
  }
  return conn;
}

}  // namespace sail
