// The session protocols this program speaks, one row each, and the application-protocol
// identifiers that name them during pairing. Everything after the handshake asks the row of the
// protocol negotiated; a new protocol is a new row plus the code for what it adds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/frames.h"
#include "session/texts.h"

namespace sail {

// What an entry's name in a file list may be.
enum class entryRule {
  bareName,      // a file name, saved in the save directory itself
  relativePath,  // names joined by "/"; a trailing "/" marks a folder entry, which carries no data
};

// How far a sender may run ahead of the save receipts: at most `files` files and `bytes` of
// their content sent but not yet acknowledged. One file is always allowed, whatever its size.
struct receiptWindow {
  std::size_t files = 1;
  std::int64_t bytes = 0;
};

struct protocol {
  std::string_view id;  // the identifier offered and negotiated in pairing
  entryRule entries;
  std::size_t maxEntries;    // entries in one batch, files and folder entries together
  std::size_t maxListBytes;  // a file list's payload
  const char* tooLarge;      // the sender's refusal of a batch beyond either bound
  receiptWindow window;
  // Whether progress counts over the whole batch (many small files) or file by file.
  bool batchProgress;

  [[nodiscard]] constexpr bool allowsFolders() const { return entries == entryRule::relativePath; }
  // Whether the sender goes on before the previous file's receipt; it then counts the files
  // that await their receipts, and a receipt beyond them is the peer's fault.
  [[nodiscard]] constexpr bool runsAhead() const { return window.files > 1; }
};

// One file at a time, bare names, up to 256 files: what every peer speaks.
inline constexpr protocol protocol1{
    .id = "sail-courier-lan/1",
    .entries = entryRule::bareName,
    .maxEntries = 256,
    .maxListBytes = receiveBufferSize,
    .tooLarge = texts::batchSize,
    .window = {.files = 1, .bytes = 0},
    .batchProgress = false,
};

// Relative paths and folders, larger batches, receipts that do not stall the sender. The window
// is several times the data in flight on a fast local link with a few milliseconds of delay, so
// the link never waits for a receipt, while a failure on the receiving side discards little that
// was sent in vain; the file bound covers batches of small files, where the per-file exchange
// rather than the bytes would make the sender wait.
inline constexpr protocol protocol2{
    .id = "sail-courier-lan/2",
    .entries = entryRule::relativePath,
    .maxEntries = 65'536,
    .maxListBytes = std::size_t{16} << 20,
    .tooLarge = texts::largeBatch,
    .window = {.files = 64, .bytes = std::int64_t{16} << 20},
    .batchProgress = true,
};

// What this program offers in pairing, most preferred first; the host takes the first of these
// the guest offered.
inline constexpr std::array<const protocol*, 2> spokenProtocols = {&protocol2, &protocol1};

// The row an identifier names; null for any other text (letter case included).
[[nodiscard]] constexpr const protocol* protocolNamed(std::string_view id) {
  for (const protocol* p : spokenProtocols) {
    if (p->id == id) return p;
  }
  return nullptr;
}

// The identifiers of spokenProtocols, in their order, as pairing takes them.
[[nodiscard]] inline std::vector<std::string> spokenProtocolIDs() {
  std::vector<std::string> ids;
  for (const protocol* p : spokenProtocols) ids.emplace_back(p->id);
  return ids;
}

}  // namespace sail
