// The connections a host has accepted and not yet given a handshake slot, and which of them gets
// the next one.
//
// A guest cannot be told from a stranger before its handshake, but strangers who keep the slots
// busy leave two marks: their addresses were here before the guest came, and their handshakes
// end without pairing. So the next slot goes to the waiting connection whose address has failed
// the fewest handshakes; among those, to the one whose address came most recently; from one
// address, to the connection that came first. Strangers already present, on however many
// addresses, cannot queue ahead of a newcomer, and an address whose handshakes stall falls behind
// every address whose handshakes did not.
//
// Limits: one address has at most `perAddress` connections with the host, waiting or in a
// handshake, and at most `capacity` connections wait. When the room is full, the last in that
// order goes: a newcomer that would be last is turned away, otherwise it takes the place of the
// waiting connection that is last. Peers without an IPv4 address (RFCOMM links, which need the
// computers paired in the system settings) are not counted per address; each is ranked as an
// address of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>

#include "base/waitable.h"
#include "net/connection.h"
#include "net/ipv4.h"

namespace sail {

class waitingRoom final : public waitable {
 public:
  struct guest {
    connPtr conn;
    std::optional<ipv4> address;
  };

  waitingRoom(std::size_t perAddress, std::size_t capacity);
  waitingRoom(const waitingRoom&) = delete;
  waitingRoom& operator=(const waitingRoom&) = delete;
  // Closes the connections still waiting.
  ~waitingRoom() override;

  // Lets `arrival` wait. Returns the connection the caller closes: the newcomer itself when its
  // address has all its connections with the host already or it would be the last of a full
  // room, the waiting connection whose place it took, or null.
  [[nodiscard]] connPtr enter(guest arrival);
  // Takes the first waiting connection in order into its handshake; none while none waits.
  [[nodiscard]] std::optional<guest> next();
  // The handshake of a connection that `next` gave out has ended; `paired` false counts against
  // its address.
  void ended(const std::optional<ipv4>& address, bool paired);

  bool ready() const override;
  std::uint64_t subscribe(std::function<void()> wake) const override {
    return wakers_.add(std::move(wake));
  }
  void unsubscribe(std::uint64_t id) const override { wakers_.remove(id); }

 private:
  // What the host knows of one address; kept after its connections are gone, for its rank.
  struct record {
    std::size_t present = 0;  // connections waiting or in a handshake
    std::size_t failed = 0;   // handshakes that ended without pairing
    std::uint64_t since = 0;  // arrival number of its first connection
  };
  struct waiting {
    guest g;
    std::uint64_t arrival = 0;
  };
  using place = std::list<waiting>::iterator;

  [[nodiscard]] bool before(const waiting& a, const waiting& b) const;
  [[nodiscard]] place last();
  [[nodiscard]] record& recordOf(const ipv4& address);
  // One connection of `address` is no longer with the host.
  void release(const std::optional<ipv4>& address);

  const std::size_t perAddress_;
  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::list<waiting> waiting_;        // guarded by mu_
  std::map<ipv4, record> addresses_;  // guarded by mu_
  std::uint64_t arrivals_ = 0;        // guarded by mu_
  mutable notifier wakers_;
};

}  // namespace sail
