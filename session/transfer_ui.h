// What a session asks of and tells the user: the three calls of the transfer screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/clock.h"

namespace sail {

// One entry of a batch and its size in bytes. Its name is UTF-8: a bare file name in protocol 1,
// a relative path joined by "/" in protocol 2, where a trailing "/" marks a folder (entry_paths.h).
struct fileInfo {
  std::string Name;
  std::int64_t Size = 0;
  bool operator==(const fileInfo&) const = default;
};

// How a batch ended. Front ends decide on this; the texts that go with it are only shown.
enum class batchEnd {
  sent,      // every file sent and verified by the peer
  received,  // every file received and verified here
  declined,  // the peer declined the batch
  peerBusy,  // the peer was handling another batch
  busyHere,  // not offered: this side is handling a batch
  failed,    // ended by an error
};

struct receiveAnswer {
  bool accepted = false;
  std::string directory;  // absolute save directory (UTF-8) when accepted, never empty then
};

class transferUI {
 public:
  virtual ~transferUI() = default;
  // Asks the user about an incoming batch, on the message-loop thread; may block for as long as
  // the user needs, and must return declined once the session ends.
  virtual receiveAnswer receive(const std::vector<fileInfo>& files) = 0;
  // A progress report; must not block.
  virtual void progress(const std::string& label, const fileInfo& file, std::int64_t done,
                        timePoint start) = 0;
  // The end of a batch that ended without error (sent, received, declined, peerBusy) with the
  // text that tells the user; must not block.
  virtual void complete(batchEnd kind, const std::string& text) = 0;
};

}  // namespace sail
