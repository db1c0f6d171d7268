// What the sockets of one transport (TCP, RFCOMM) differ in: how a socket is opened and tuned,
// how the transport's addresses are written in the system's socket address, and how a closed
// stream answers calls that have nothing to do. The listener and the dial (socket_transport.h)
// are written once over it.
#pragma once

#include "base/error.h"
#include "net/endpoint.h"
#include "net/socket_gate.h"
#include "net/socket_stream.h"

namespace sail {

class socketFamily {
 public:
  virtual ~socketFamily() = default;

  // A new stream socket: non-blocking, not inherited by child processes, with the options the
  // transport requires of every socket.
  [[nodiscard]] virtual result<nativeSocket> open() = 0;
  // The system's socket address for `at`; an empty one (which the system refuses) for an
  // endpoint of another kind.
  [[nodiscard]] virtual socketAddress encode(const endpoint& at) const = 0;
  // The endpoint that a system's socket address names; a failure for another family.
  [[nodiscard]] virtual result<endpoint> decode(const socketAddress& a) const = 0;
  [[nodiscard]] virtual closedCalls closedRule() const { return closedCalls::report; }
  // The options a listening socket needs before it binds.
  virtual void prepareListening(nativeSocket) {}
  // The options of every connected socket, listened or dialled.
  virtual void tune(nativeSocket) {}

  // The socket steps, which every system takes alike over encode and decode; virtual so that a
  // stand-in can fail one or carry it out its own way.
  [[nodiscard]] virtual status bind(nativeSocket s, const endpoint& at);
  [[nodiscard]] virtual status listen(nativeSocket s, int backlog);
  [[nodiscard]] virtual result<endpoint> localAddress(nativeSocket s);
  [[nodiscard]] virtual result<endpoint> peerAddress(nativeSocket s);
  // Starts connecting: true when connected at once, false while in progress (its outcome is
  // connectOutcome's).
  [[nodiscard]] virtual result<bool> connect(nativeSocket s, const endpoint& to);
};

}  // namespace sail
