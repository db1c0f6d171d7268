// Strangers on the loopback network that take what handshake slots a host gives them: from each
// of their addresses (127.0.0.10, 127.0.0.11, ...) three connections that stall, each dialled
// again as soon as the host closes it. A stranger stalls at once (sends nothing) or after a TLS
// handshake with the host (it never sends the secret). Shared by the host tests and the pairing
// bench.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/tcp.h"
#include "net/tls.h"
#include "pairing/identity.h"
#include "session/protocol.h"
#include "tests/plain_client.h"

namespace sail::testing {

class stalledStrangers {
 public:
  enum class stall { silent, afterTLS };
  static constexpr int perAddress = 3;
  static constexpr int dialsPerConnection = 100'000;  // a bound, far above any test's need

  stalledStrangers(std::uint16_t port, int addresses, stall how = stall::silent)
      : port_(port), how_(how), client_(plainClient({std::string(protocol1.id)})) {
    for (int a = 0; a < addresses; ++a) {
      const ipv4 source{127, 0, 0, static_cast<std::uint8_t>(10 + a)};
      for (int i = 0; i < perAddress; ++i) holders_.emplace_back([this, source] { hold(source); });
    }
  }
  stalledStrangers(const stalledStrangers&) = delete;
  stalledStrangers& operator=(const stalledStrangers&) = delete;
  ~stalledStrangers() {
    {
      std::lock_guard lock(mu_);
      stopped_ = true;
      for (const connPtr& c : open_) (void)c->Close();
    }
    holders_.clear();  // joins
  }

  // Connections dialled so far, the first ones included.
  int dials() const { return dials_.load(); }
  // TLS handshakes completed with the host so far.
  int handshakes() const { return handshakes_.load(); }

 private:
  // Dials from `source` and waits for the host to close, again and again, until the listener is
  // gone or the strangers are stopped.
  void hold(ipv4 source) {
    for (int i = 0; i < dialsPerConnection; ++i) {
      auto dialled = dialTCP(token{}, ipv4{127, 0, 0, 1}, port_, {.localAddress = source});
      if (!dialled) return;
      const connPtr c = *dialled;
      {
        std::lock_guard lock(mu_);
        if (stopped_) {
          (void)c->Close();
          return;
        }
        open_.insert(c);
      }
      ++dials_;
      stallOn(c);  // ends when either side closes
      (void)c->Close();
      std::lock_guard lock(mu_);
      open_.erase(c);
      if (stopped_) return;
    }
  }

  void stallOn(const connPtr& c) {
    std::byte one[1];
    if (how_ == stall::silent) {
      (void)c->Read(one);
      return;
    }
    auto tls = tlsConnection::make(c, client_.get(), tlsConnection::side::client);
    if (!tls || !(*tls)->Handshake()) return;
    ++handshakes_;
    (void)(*tls)->Read(one);
  }

  const std::uint16_t port_;
  const stall how_;
  const ctxPtr client_;  // shared read-only by every stranger's TLS connection
  std::atomic<int> dials_{0};
  std::atomic<int> handshakes_{0};
  std::mutex mu_;
  bool stopped_ = false;    // guarded by mu_
  std::set<connPtr> open_;  // guarded by mu_
  std::vector<std::jthread> holders_;
};

}  // namespace sail::testing
