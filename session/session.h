// One paired connection with its transfer state: the framed protocol, its message loop, and the
// sending and receiving of file batches.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/signal.h"
#include "net/connection.h"
#include "session/protocol.h"
#include "session/stay_awake.h"
#include "session/transfer_ui.h"

namespace sail {

// Time limits of a session. Tests shorten them; the program uses the defaults.
struct sessionLimits {
  clock::duration frameWrite = std::chrono::seconds(45);  // per frame written
  clock::duration frameRead = std::chrono::seconds(90);   // per frame while receiving a file
  clock::duration receipt = std::chrono::seconds(90);     // per save receipt while sending
};

struct sendOutcome {
  batchEnd kind = batchEnd::sent;
  bool mustReset = false;        // the pairing must be dropped: the exchange state is unknown
  std::optional<error> failure;  // set for busyHere and failed only
  // The failure tells how the end of the pairing cut the batch short (the file, the reason, what
  // was saved): front ends show it in place of the session's own end.
  bool tellsEnd = false;
};

class session {
 public:
  virtual ~session() = default;
  // Fires `done` and closes the connection; later calls do nothing. Any thread.
  virtual void close() = 0;
  // Reads and dispatches frames until the session ends, closes it and returns the error that
  // ended it. Runs on its own thread; the only reader of the connection.
  [[nodiscard]] virtual error run() = 0;
  // Sends one batch of local files (UTF-8 paths), on a sending thread of the caller's.
  [[nodiscard]] virtual sendOutcome send(const std::vector<std::string>& paths) = 0;
  // Fired once, when the session is closed.
  virtual const signal& done() const = 0;
};

// A new idle session over `conn` speaking `spoken` (one of spokenProtocols); starts nothing.
// While a batch goes either way the session holds a request of `awake` (when given) not to
// sleep.
[[nodiscard]] std::shared_ptr<session> makeSession(connPtr conn, const protocol& spoken,
                                                   std::shared_ptr<transferUI> ui,
                                                   sessionLimits limits = {},
                                                   std::shared_ptr<sleepBlocker> awake = nullptr);

}  // namespace sail
