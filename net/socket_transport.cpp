#include "net/socket_transport.h"

#include <memory>
#include <mutex>
#include <utility>

namespace sail {
namespace {

class familyListener final : public listener {
 public:
  familyListener(socketFamily& f, listeningSocket listening, std::function<void()> onClose)
      : family_(f),
        gate_(listening.socket.release()),
        addr_(listening.addr),
        onClose_(std::move(onClose)) {}
  ~familyListener() override { (void)Close(); }

  result<connPtr> Accept() override {
    std::lock_guard serial(acceptMu_);
    for (;;) {
      auto accepted = acceptNext(gate_);
      if (!accepted) return fail(accepted.error());
      ownedSocket s(*accepted);
      auto peer = family_.peerAddress(s.get());
      // A peer that left before it could be named is passed over, as one that left while
      // queued is; an address the family cannot read is a fault of the listener.
      if (!peer && is(peer.error(), errorKind::os)) continue;
      if (!peer) return fail(peer.error());
      // The accepted socket's own address is the one the peer reached (a listener on every
      // local address has none of its own).
      auto local = family_.localAddress(s.get());
      family_.tune(s.get());
      return socketStream(s.release(), local ? *local : addr_, *peer, family_.closedRule());
    }
  }

  // Only the first Close runs onClose; none waits for a call in progress.
  status Close() override {
    if (gate_.close() && onClose_) onClose_();
    return {};
  }

  endpoint Addr() const override { return addr_; }

 private:
  socketFamily& family_;
  socketGate gate_;
  std::mutex acceptMu_;
  const endpoint addr_;
  const std::function<void()> onClose_;
};

listenFailure failedAt(listenStep step, error cause) {
  return {step, std::move(cause)};
}

// The dial itself; its failures name no address but the local one a failed bind was about.
result<connPtr> connectTo(socketFamily& f, const token& tok, const endpoint& to,
                          const std::optional<endpoint>& from, timePoint deadline) {
  auto opened = f.open();
  if (!opened) return fail(opened.error());
  // Owns the socket until a connection takes it over: every other way out closes it.
  auto gate = std::make_unique<socketGate>(*opened);
  if (from) {
    if (auto bound = f.bind(gate->handle(), *from); !bound) {
      return fail(osError(bound.error().code(), "bind", from->text()));
    }
  }
  auto started = f.connect(gate->handle(), to);
  if (!started) return fail(started.error());
  if (!*started) {
    if (auto done = awaitConnect(*gate, tok, deadline); !done) return fail(done.error());
  }
  auto local = f.localAddress(gate->handle());
  if (!local) return fail(local.error());
  // A token that fired meanwhile wins over a connection that completed.
  if (tok.done()) return fail(tok.reason());
  f.tune(gate->handle());
  return socketStream(std::move(gate), *local, to, f.closedRule());
}

}  // namespace

std::expected<listeningSocket, listenFailure> openListening(socketFamily& f, const endpoint& at,
                                                            int backlog) {
  auto opened = f.open();
  if (!opened) return std::unexpected(failedAt(listenStep::open, opened.error()));
  ownedSocket s(*opened);
  f.prepareListening(s.get());
  if (auto bound = f.bind(s.get(), at); !bound) {
    return std::unexpected(failedAt(listenStep::bind, bound.error()));
  }
  if (auto listening = f.listen(s.get(), backlog); !listening) {
    return std::unexpected(failedAt(listenStep::listen, listening.error()));
  }
  auto local = f.localAddress(s.get());
  if (!local) return std::unexpected(failedAt(listenStep::name, local.error()));
  return listeningSocket{std::move(s), *local};
}

listenerPtr socketListener(socketFamily& f, listeningSocket listening,
                           std::function<void()> onClose) {
  return std::make_shared<familyListener>(f, std::move(listening), std::move(onClose));
}

result<connPtr> dialSocket(socketFamily& f, const token& tok, const endpoint& to,
                           const std::optional<endpoint>& from, timePoint deadline) {
  auto dialled = connectTo(f, tok, to, from, deadline);
  // A failed bind already names the local address it was about.
  if (dialled || !dialled.error().subject().empty()) return dialled;
  return fail(error::at("dial", to.text(), std::move(dialled.error())));
}

}  // namespace sail
