/*
 * Runs blocking-style reads and writes over a non-blocking socket. Each pass waits for readiness
 * against its direction's deadline cell, then tries the transfer in a separate locked call; when
 * that would block or is interrupted, the loop waits again. Deadlines are plain atomic stores, so
 * they can be changed while another thread is inside Read or Write.
 */
#include "bluetooth/rfcomm_conn.h"

namespace sail {

rfcommConn::rfcommConn(nativeSocket s, btAddress local, btAddress remote)
    : socket_(s), local_(local), remote_(remote) {}

result<std::size_t> rfcommConn::Read(std::span<std::byte> buffer) {
  // Answered without touching the socket, so neither a passed deadline nor a closed handle fails
  // an empty read.
  if (buffer.empty()) return 0;
  for (;;) {
    if (auto ready = socket_.wait(direction::read, read_); !ready) return fail(ready.error());
    auto r =
        socket_.call([&](nativeSocket s) -> result<ioResult> { return receiveSome(s, buffer); });
    if (!r) return fail(r.error());
    switch (r->state) {
      case ioState::moved:
        return r->bytes;
      case ioState::ended:
        return fail(eofError());
      case ioState::failed:
        return fail(osError(r->code, "read"));
      case ioState::wouldBlock:
      case ioState::interrupted:
        break;
    }
  }
}

std::pair<std::size_t, status> rfcommConn::writeCounted(std::span<const std::byte> data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    if (auto ready = socket_.wait(direction::write, write_); !ready) return {sent, ready};
    auto r = socket_.call(
        [&](nativeSocket s) -> result<ioResult> { return sendSome(s, data.subspan(sent)); });
    if (!r) return {sent, fail(r.error())};
    // Added before the state is looked at, so the error returns include it too. With 10 bytes to
    // send and 4 taken, the next pass sends from offset 4.
    sent += r->bytes;
    switch (r->state) {
      case ioState::moved:
        break;
      case ioState::ended:
        return {sent, fail("short write")};
      case ioState::failed:
        return {sent, fail(osError(r->code, "write"))};
      case ioState::wouldBlock:
      case ioState::interrupted:
        break;
    }
  }
  return {sent, {}};
}

status rfcommConn::Write(std::span<const std::byte> data) {
  return writeCounted(data).second;
}

status rfcommConn::Close() {
  if (!socket_.closeOnce()) return fail(closedError());
  return {};
}

status rfcommConn::SetDeadline(timePoint t) {
  (void)SetReadDeadline(t);
  return SetWriteDeadline(t);
}

status rfcommConn::SetReadDeadline(timePoint t) {
  read_.store(encodeDeadline(t));
  return {};
}

status rfcommConn::SetWriteDeadline(timePoint t) {
  write_.store(encodeDeadline(t));
  return {};
}

result<std::pair<std::shared_ptr<rfcommConn>, std::shared_ptr<rfcommConn>>> rfcommStandInPair(
    btAddress first, btAddress second) {
  auto fds = standInSocketPair();
  if (!fds) return fail(fds.error());
  // Each end's local address is the other's remote one.
  return std::pair{std::make_shared<rfcommConn>(fds->first, first, second),
                   std::make_shared<rfcommConn>(fds->second, second, first)};
}

}  // namespace sail
