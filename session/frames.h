// The session's wire format: a type byte, a 4-byte big-endian payload length, then the payload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "net/connection.h"

namespace sail {

using frameType = std::uint8_t;

inline constexpr frameType frameFileList = 1;  // sender: the JSON file list, opens a batch
inline constexpr frameType frameAnswer = 2;    // receiver: "yes", "no" or "busy"
inline constexpr frameType frameChunk = 3;     // sender: 1 to maxChunkSize bytes of the file
inline constexpr frameType frameDigest = 4;    // sender: the file's digest text, ends the file
inline constexpr frameType frameSaved = 5;     // receiver: empty, the file was verified and saved
inline constexpr frameType frameEnd = 6;       // either: the peer ends the pairing

inline constexpr std::size_t frameHeaderSize = 5;
inline constexpr std::size_t maxChunkSize = 262'144;  // 256 KiB
// The sender reads this many chunks' worth of a file at once and writes them together.
inline constexpr std::size_t chunksPerSend = 4;
inline constexpr std::size_t sendBufferSize = chunksPerSend * maxChunkSize;  // 1 MiB
inline constexpr std::size_t receiveBufferSize = 524'288;  // 512 KiB, one per session
inline constexpr std::size_t maxAnswerSize = 16;

static_assert(frameHeaderSize == sizeof(frameType) + sizeof(std::uint32_t));
static_assert(maxChunkSize == 256 * 1024);
static_assert(receiveBufferSize == 2 * maxChunkSize);
static_assert(receiveBufferSize <= UINT32_MAX, "a frame length must fit the length field");

inline constexpr const char* answerYes = "yes";
inline constexpr const char* answerNo = "no";
inline constexpr const char* answerBusy = "busy";

using frameHeader = std::array<std::byte, frameHeaderSize>;

[[nodiscard]] frameHeader makeFrameHeader(frameType type, std::uint32_t length);

// One frame as read: the payload is a view of the start of the receive buffer, valid until the
// next read into that buffer.
struct frame {
  frameType type = 0;
  std::span<const std::byte> payload;
};

// Writes the header and then the payload in one gathered write; the payload is never copied.
[[nodiscard]] status writeFrame(connection& conn, frameType type,
                                std::span<const std::byte> payload);

// Writes `data` as chunk frames of maxChunkSize bytes each (the last one shorter), in one
// gathered write: the same frames as one writeFrame per chunk.
[[nodiscard]] status writeChunks(connection& conn, std::span<const std::byte> data);

// Reads one frame into `buffer`. A length above the buffer's, or a chunk above maxChunkSize, is
// refused before any payload byte is read. The stream ending before the first header byte is the
// end-of-stream error; ending anywhere later in the frame is the unexpected-end error.
[[nodiscard]] result<frame> readFrame(connection& conn, std::span<std::byte> buffer);
// The same, except that a file list longer than `buffer` and at most `listLimit` bytes long is
// read into `large` (protocol 2's larger lists), which the payload then views.
[[nodiscard]] result<frame> readFrame(connection& conn, std::span<std::byte> buffer,
                                      std::size_t listLimit, std::vector<std::byte>& large);

}  // namespace sail
