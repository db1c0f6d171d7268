/*
 * Carries out the socket steps common to all transports: endpoints pass through the transport's
 * encode on their way to the system, and the names it reports come back through decode.
 */
#include "net/socket_family.h"

namespace sail {

status socketFamily::bind(nativeSocket s, const endpoint& at) {
  return bindSocket(s, encode(at));
}

status socketFamily::listen(nativeSocket s, int backlog) {
  return listenSocket(s, backlog);
}

result<endpoint> socketFamily::localAddress(nativeSocket s) {
  // A failed lookup keeps its own error and never reaches decode.
  auto name = localName(s);
  if (!name) return fail(name.error());
  return decode(*name);
}

result<endpoint> socketFamily::peerAddress(nativeSocket s) {
  auto name = peerName(s);
  if (!name) return fail(name.error());
  return decode(*name);
}

result<bool> socketFamily::connect(nativeSocket s, const endpoint& to) {
  return startConnect(s, encode(to));
}

}  // namespace sail
