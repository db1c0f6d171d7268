/*
 * Turns payloads into length-prefixed frames on a connection and back. Writers hand header and
 * payload to the connection as separate pieces of one gathered write. Readers take the header
 * first, check its length against the space available, and only then read the payload. A refused
 * length leaves the payload unread, so the stream no longer stands at a frame boundary and cannot
 * be read further as frames.
 */
#include "session/frames.h"

#include <algorithm>
#include <vector>

#include "session/texts.h"

namespace sail {

// Each conversion to std::byte keeps the low 8 bits. A full chunk of 262,144 bytes (0x00040000)
// gets the header 3, 0, 4, 0, 0.
frameHeader makeFrameHeader(frameType type, std::uint32_t length) {
  return {std::byte{type}, std::byte(length >> 24), std::byte(length >> 16), std::byte(length >> 8),
          std::byte(length)};
}

status writeFrame(connection& conn, frameType type, std::span<const std::byte> payload) {
  if (payload.size() > UINT32_MAX) return fail(texts::invalidBlock);
  const frameHeader header = makeFrameHeader(type, static_cast<std::uint32_t>(payload.size()));
  // Together, so that a transport which can sends the header with its payload.
  const std::span<const std::byte> pieces[] = {header, payload};
  return conn.WriteBuffers(pieces);
}

status writeChunks(connection& conn, std::span<const std::byte> data) {
  std::vector<frameHeader> headers;
  std::vector<std::span<const std::byte>> pieces;
  // The pieces point into this vector, so it must not reallocate while it grows. Rounding up
  // reserves every header: 600,000 bytes need 3, for two full chunks and one of 75,712.
  headers.reserve((data.size() + maxChunkSize - 1) / maxChunkSize);
  pieces.reserve(headers.capacity() * 2);
  while (!data.empty()) {
    const auto chunk = data.first(std::min(data.size(), maxChunkSize));
    headers.push_back(makeFrameHeader(frameChunk, static_cast<std::uint32_t>(chunk.size())));
    pieces.push_back(headers.back());
    pieces.push_back(chunk);
    data = data.subspan(chunk.size());
  }
  return conn.WriteBuffers(pieces);
}

namespace {

struct frameStart {
  frameType type;
  std::uint32_t length;
};

result<frameStart> readHeader(connection& conn) {
  frameHeader header;
  if (auto got = readFull(conn, header); !got) return fail(got.error());
  const auto type = static_cast<frameType>(header[0]);
  const std::uint32_t length = (std::uint32_t(header[1]) << 24) | (std::uint32_t(header[2]) << 16) |
                               (std::uint32_t(header[3]) << 8) | std::uint32_t(header[4]);
  return frameStart{type, length};
}

result<frame> readPayload(connection& conn, frameType type, std::span<std::byte> payload) {
  if (auto got = readFull(conn, payload); !got) {
    // The header is in, so the stream ended inside the frame even if no payload byte came.
    if (is(got.error(), errorKind::eof)) return fail(unexpectedEofError());
    return fail(got.error());
  }
  return frame{type, payload};
}

}  // namespace

result<frame> readFrame(connection& conn, std::span<std::byte> buffer) {
  auto head = readHeader(conn);
  if (!head) return fail(head.error());
  // The buffer may be larger than a chunk is allowed to be: a 300,000-byte chunk fits in
  // receiveBufferSize but is still refused.
  if (head->length > buffer.size() || (head->type == frameChunk && head->length > maxChunkSize)) {
    return fail(texts::invalidBlock);
  }
  return readPayload(conn, head->type, buffer.first(head->length));
}

result<frame> readFrame(connection& conn, std::span<std::byte> buffer, std::size_t listLimit,
                        std::vector<std::byte>& large) {
  auto head = readHeader(conn);
  if (!head) return fail(head.error());
  // Only a list too long for the buffer uses `large`; a shorter one takes the ordinary path below,
  // and listLimit is not consulted.
  if (head->type == frameFileList && head->length > buffer.size()) {
    if (head->length > listLimit) return fail(texts::invalidBlock);
    // Sized only after the limit check, so the peer's length field cannot demand more memory than
    // listLimit.
    large.resize(head->length);
    return readPayload(conn, head->type, large);
  }
  if (head->length > buffer.size() || (head->type == frameChunk && head->length > maxChunkSize)) {
    return fail(texts::invalidBlock);
  }
  return readPayload(conn, head->type, buffer.first(head->length));
}

}  // namespace sail
