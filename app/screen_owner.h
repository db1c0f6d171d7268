// What a session's screen asks of the controller that owns the window, on the UI thread.
#pragma once

#include <memory>
#include <string>

#include "app/save_room.h"
#include "session/session.h"

namespace sail {

class screenOwner {
 public:
  virtual ~screenOwner() = default;
  // Whether `s` is the current session; the screen of any other one must change nothing.
  [[nodiscard]] virtual bool isCurrent(const std::shared_ptr<session>& s) const = 0;
  // An incoming batch is being asked about or received: the controls are held until it ends.
  virtual void incomingBegins() = 0;
  // A batch has ended, or an incoming one was declined: the controls are free again.
  virtual void batchEnds() = 0;
  // The transfer card shows how a batch ended (kept after the pairing ends, until the next
  // pairing starts), or a batch in flight (replaced by the idle texts when the pairing ends).
  virtual void transferShows(bool outcome) = 0;
  // What is known of the room in the save directory; nothing while none is set.
  [[nodiscard]] virtual saveRoom saveRoomNow() const = 0;
  // The save directory; when none is set the user is asked for one first. Empty when there is
  // still none.
  [[nodiscard]] virtual std::string directoryOrAsk() = 0;
};

}  // namespace sail
