// The pairing handshakes one key runs at once, and who gets a slot when all of them are taken.
//
// A guest on the local network answers within milliseconds, so a handshake whose peer has sent
// nothing for a while is a stranger holding a slot. When every slot is taken, a newcomer gets
// the slot of the handshake whose peer has been silent the longest, once that silence has
// lasted `stall`. Strangers that fill every slot and reconnect as soon as one is closed then
// only ever hold a slot for about `stall`, and a guest waits at most that long for one.
//
// Progress is bytes arriving from the peer, as the handshake reads them: the clock of a
// handshake starts when it is admitted and restarts with every read that returns data. Handshakes
// through with their exchange (waiting to hand over a paired connection) are never closed.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "base/channel.h"
#include "base/clock.h"
#include "base/tasks.h"
#include "base/waitable.h"
#include "net/connection.h"
#include "pairing/heard_conn.h"

namespace sail {

class handshakeSlots {
 public:
  // `conn` is the raw connection as the handshake must use it. `handshakeDone` says that it is
  // no longer in its handshake, so that it is neither closed to make room nor on exit; it
  // returns false when the connection was closed to make room before that.
  using work = std::function<void(const connPtr& conn, const std::function<bool()>& handshakeDone)>;

  handshakeSlots(std::size_t limit, clock::duration stall);
  handshakeSlots(const handshakeSlots&) = delete;
  handshakeSlots& operator=(const handshakeSlots&) = delete;
  // Closes the connections still in their handshake, so that their tasks end, and joins them.
  ~handshakeSlots();

  // What runs in a slot: a connection and the work for it.
  struct job {
    connPtr raw;
    work fn;
  };

  // Once a slot is free, making room when every slot is taken, runs the job that `pick` chooses
  // at that moment on a task of its own, so that whoever came while the slot was awaited can be
  // chosen. False, with nothing started, when `stop` became ready first or `pick` chose nothing.
  // Called from one thread.
  [[nodiscard]] bool start(const std::function<std::optional<job>()>& pick, const waitable& stop);

 private:
  // One per task, from its start until its slot is given back.
  struct handshake {
    std::shared_ptr<heardConn> conn;
    bool inHandshake = true;
    bool closing = false;  // closed to make room; its slot comes back when its task ends
  };
  using entry = std::list<handshake>::iterator;

  // Closes the handshake silent the longest if it has been silent for `stall_`; otherwise the
  // time at which that could first happen (noDeadline: only a slot given back helps now).
  [[nodiscard]] timePoint makeRoom();
  [[nodiscard]] entry enter(const connPtr& raw);
  [[nodiscard]] bool handshakeDone(entry e);
  // Ends the task's entry and gives its slot back in one step, so that room is never made twice
  // for one newcomer.
  void leave(entry e);

  const clock::duration stall_;
  channel<std::monostate> free_;  // one token per free slot
  std::mutex mu_;
  std::list<handshake> running_;  // guarded by mu_
  taskSet tasks_;                 // started from the one thread that calls start
};

}  // namespace sail
