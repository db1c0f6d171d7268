/*
 * Supplies default deadline and multi-piece write behaviour on top of the calls a transport
 * implements, and an exact-length read.
 */
#include "net/connection.h"

namespace sail {

status connection::SetDeadline(timePoint t) {
  // On failure the write deadline is not attempted.
  if (auto r = SetReadDeadline(t); !r) return r;
  return SetWriteDeadline(t);
}

status connection::WriteBuffers(std::span<const std::span<const std::byte>> pieces) {
  for (const auto piece : pieces) {
    if (piece.empty()) continue;
    // Pieces before a failing one have already been written.
    if (auto written = Write(piece); !written) return written;
  }
  return {};
}

status readFull(connection& conn, std::span<std::byte> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    auto n = conn.Read(buffer.subspan(done));
    if (!n) {
      if (is(n.error(), errorKind::eof) && done > 0) return fail(unexpectedEofError());
      return fail(n.error());
    }
    done += *n;
  }
  return {};
}

}  // namespace sail
