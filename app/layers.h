// The layers below a front end: pairing and sessions, bound once for the desktop and the command
// line alike.
#pragma once

#include <memory>
#include <vector>

#include "app/paired_link.h"
#include "app/view.h"
#include "base/cancel.h"
#include "pairing/guest.h"
#include "pairing/host.h"
#include "session/session.h"
#include "session/stay_awake.h"

namespace sail {

// Pairing and sessions. `standardLayers` binds the real ones; the controller's tests put fakes in
// their place. The desktop calls listen and makeSession on the UI thread, acceptPair and joinPair
// on background threads.
class layers {
 public:
  virtual ~layers() = default;
  [[nodiscard]] virtual result<hostOffer> listen(const token& tok,
                                                 const std::vector<ipv4>& addresses,
                                                 connectionMode mode) = 0;
  [[nodiscard]] virtual result<pairedLink> acceptPair(const token& tok, hostOffer offer) = 0;
  [[nodiscard]] virtual result<pairedLink> joinPair(const token& tok, const invitation& inv) = 0;
  [[nodiscard]] virtual std::shared_ptr<session> makeSession(pairedLink link,
                                                             std::shared_ptr<transferUI> ui) = 0;
};

// Time limits, where to listen and what keeps the computer awake. The programs use the defaults
// but for the command line's --listen; tests shorten the limits and listen on loopback.
struct desktopOptions {
  pairingOptions pairing;  // its interface table is replaced by the environment's
  sessionLimits limits;
  // Keeps the computer awake while a batch moves; null for none.
  std::shared_ptr<sleepBlocker> awake = systemSleepBlocker();
};

// Pairing and sessions as the program runs them, with the interface table read from `env`
// (which must outlive the result).
[[nodiscard]] std::unique_ptr<layers> standardLayers(const environment& env,
                                                     desktopOptions options = {});

}  // namespace sail
