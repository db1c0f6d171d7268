// Strangers on the loopback network that take what handshake slots a host gives them: from each
// of their addresses (127.0.0.10, 127.0.0.11, ...) three connections that send nothing, each
// dialled again as soon as the host closes it. Shared by the host tests and the pairing bench.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/tcp.h"

namespace sail::testing {

class stalledStrangers {
 public:
  static constexpr int perAddress = 3;
  static constexpr int dialsPerConnection = 100'000;  // a bound, far above any test's need

  stalledStrangers(std::uint16_t port, int addresses) : port_(port) {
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
      std::byte one[1];
      (void)c->Read(one);  // ends when either side closes
      (void)c->Close();
      std::lock_guard lock(mu_);
      open_.erase(c);
      if (stopped_) return;
    }
  }

  const std::uint16_t port_;
  std::atomic<int> dials_{0};
  std::mutex mu_;
  bool stopped_ = false;    // guarded by mu_
  std::set<connPtr> open_;  // guarded by mu_
  std::vector<std::jthread> holders_;
};

}  // namespace sail::testing
