// An RFCOMM stream as the shared connection type. The same code runs over any connected stream
// socket, which lets tests drive it over a local socket pair.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <utility>

#include "bluetooth/address.h"
#include "bluetooth/rfcomm_socket.h"
#include "net/connection.h"

namespace sail {

class rfcommConn final : public connection {
 public:
  // Takes ownership of the connected, non-blocking socket `s`.
  rfcommConn(nativeSocket s, btAddress local, btAddress remote);

  result<std::size_t> Read(std::span<std::byte> buffer) override;
  status Write(std::span<const std::byte> data) override;
  // Writes until all is sent; the count that was sent comes back with the error, if any.
  std::pair<std::size_t, status> writeCounted(std::span<const std::byte> data);
  status Close() override;
  endpoint LocalAddr() const override { return local_.toEndpoint(); }
  endpoint RemoteAddr() const override { return remote_.toEndpoint(); }
  status SetDeadline(timePoint t) override;
  status SetReadDeadline(timePoint t) override;
  status SetWriteDeadline(timePoint t) override;

 private:
  rfcommSocket socket_;
  const btAddress local_;
  const btAddress remote_;
  deadlineCell read_{0};
  deadlineCell write_{0};
};

// The connected ends of a local stream socket pair dressed as RFCOMM connections.
[[nodiscard]] result<std::pair<std::shared_ptr<rfcommConn>, std::shared_ptr<rfcommConn>>>
rfcommStandInPair(btAddress first, btAddress second);

// Two connected local stream sockets, already non-blocking (a loopback TCP pair on Windows).
[[nodiscard]] result<std::pair<nativeSocket, nativeSocket>> standInSocketPair();

}  // namespace sail
