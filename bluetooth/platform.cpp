/*
 * Moves Bluetooth addresses in and out of the shared socket calls: bind and connect encode the
 * address first, and the two name lookups decode what they read, or pass on the lookup's error.
 */
#include "bluetooth/platform.h"

namespace sail {

status rfcommSystem::bind(nativeSocket s, btAddress at) {
  return bindSocket(s, encode(at));
}

status rfcommSystem::listen(nativeSocket s, int backlog) {
  return listenSocket(s, backlog);
}

result<btAddress> rfcommSystem::localAddress(nativeSocket s) {
  auto name = localName(s);
  if (!name) return fail(name.error());
  return decode(*name);
}

result<btAddress> rfcommSystem::peerAddress(nativeSocket s) {
  auto name = peerName(s);
  if (!name) return fail(name.error());
  return decode(*name);
}

result<bool> rfcommSystem::connect(nativeSocket s, btAddress to) {
  return startConnect(s, encode(to));
}

}  // namespace sail
