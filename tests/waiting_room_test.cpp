/*
 * Checks in what order a waiting room hands out connections, which one it turns away when a limit
 * is reached, and what it closes at its end. Each test builds a room from two limits, the share of
 * one address and the total, and lets in connections that differ only by name. Results are then
 * compared as names: the one `enter` says to close, or the sequence that `next` yields. A
 * connection taken with `next` goes on counting against its address until `ended` is called for
 * it.
 */
#include "pairing/waiting_room.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace sail::testing {
namespace {

// A connection that only carries a name and notes whether it was closed.
class namedConn final : public connection {
 public:
  explicit namedConn(std::string name) : name_(std::move(name)) {}
  result<std::size_t> Read(std::span<std::byte>) override { return fail(closedError()); }
  status Write(std::span<const std::byte>) override { return fail(closedError()); }
  status Close() override {
    closed_ = true;
    return {};
  }
  endpoint LocalAddr() const override { return {}; }
  endpoint RemoteAddr() const override { return {}; }
  status SetReadDeadline(timePoint) override { return {}; }
  status SetWriteDeadline(timePoint) override { return {}; }
  const std::string& name() const { return name_; }
  bool closed() const { return closed_; }

 private:
  const std::string name_;
  std::atomic<bool> closed_{false};
};

constexpr ipv4 addressA{192, 168, 1, 10};
constexpr ipv4 addressB{192, 168, 1, 11};
constexpr ipv4 addressC{192, 168, 1, 12};

// Lets `name` from `address` in; the name of the connection to close, "" for none.
std::string enter(waitingRoom& room, const std::string& name, std::optional<ipv4> address) {
  const connPtr away = room.enter({std::make_shared<namedConn>(name), address});
  // The cast holds because these tests put nothing but namedConn into a room.
  return away ? static_cast<const namedConn&>(*away).name() : "";
}

// The names `next` gives out until the room is empty.
std::vector<std::string> drain(waitingRoom& room) {
  // Never calls `ended`, so what is drained still counts against the share of its address
  // afterwards.
  std::vector<std::string> order;
  while (auto g = room.next()) order.push_back(static_cast<const namedConn&>(*g->conn).name());
  return order;
}

TEST(waitingRoom, aNewcomerGoesAheadOfAddressesThatWereHereBefore) {
  waitingRoom room(3, 64);
  EXPECT_FALSE(room.ready());
  for (const auto& [address, prefix] : {std::pair{addressA, "a"}, std::pair{addressB, "b"}}) {
    for (const char* n : {"1", "2", "3"}) {
      EXPECT_EQ(enter(room, std::string(prefix) + n, address), "");
    }
  }
  EXPECT_EQ(enter(room, "guest", addressC), "");
  EXPECT_EQ(enter(room, "rfcomm", std::nullopt), "");  // no address: ranked as one of its own
  EXPECT_TRUE(room.ready());
  // The newest address comes first, but within one address the order of arrival holds: b1 before
  // b3, and all of b before a.
  EXPECT_EQ(drain(room),
            (std::vector<std::string>{"rfcomm", "guest", "b1", "b2", "b3", "a1", "a2", "a3"}));
  EXPECT_FALSE(room.ready());
}

TEST(waitingRoom, anAddressWhoseHandshakesFailedFallsBehindOnesWhoseDidNot) {
  waitingRoom room(3, 64);
  (void)enter(room, "guest", addressA);
  (void)enter(room, "stranger", addressB);
  ASSERT_EQ(room.next()->address, addressB);  // the newer address first
  room.ended(addressB, false);
  (void)enter(room, "stranger again", addressB);
  // By arrival alone addressB would lead again; its failed handshake puts it behind addressA.
  EXPECT_EQ(drain(room), (std::vector<std::string>{"guest", "stranger again"}));

  // A handshake that paired counts against nobody.
  (void)enter(room, "first", addressA);
  (void)enter(room, "second", addressC);
  ASSERT_EQ(room.next()->address, addressC);
  room.ended(addressC, true);
  (void)enter(room, "third", addressC);
  EXPECT_EQ(drain(room), (std::vector<std::string>{"third", "first"}));
}

TEST(waitingRoom, oneAddressHasAtMostItsShareOfConnectionsWaitingOrInAHandshake) {
  waitingRoom room(3, 64);
  for (const char* n : {"1", "2", "3"}) EXPECT_EQ(enter(room, n, addressA), "");
  EXPECT_EQ(enter(room, "4", addressA), "4");
  ASSERT_TRUE(room.next().has_value());  // in its handshake: still counted
  EXPECT_EQ(enter(room, "5", addressA), "5");
  room.ended(addressA, false);
  // Two still wait after one left its handshake, so this one makes three again.
  EXPECT_EQ(enter(room, "6", addressA), "");
  // Five exceed the share of three, yet none is turned away, since connections without an address
  // share no count.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(enter(room, "no address", std::nullopt), "");
}

TEST(waitingRoom, aFullRoomLetsTheLastInOrderGo) {
  waitingRoom room(3, 3);
  (void)enter(room, "a1", addressA);
  (void)enter(room, "a2", addressA);
  (void)enter(room, "b1", addressB);
  // With the guest the order is guest, b1, a1, a2: four for three places, so a2 goes.
  EXPECT_EQ(enter(room, "guest", addressC), "a2");  // takes the place of the last
  // addressA has only a1 waiting here, so it is the total that turns a3 away, not the share.
  EXPECT_EQ(enter(room, "a3", addressA), "a3");     // would be last itself
  EXPECT_EQ(drain(room), (std::vector<std::string>{"guest", "b1", "a1"}));
}

TEST(waitingRoom, closesWhatStillWaitsWhenItGoes) {
  auto waiting = std::make_shared<namedConn>("waiting");
  auto taken = std::make_shared<namedConn>("taken");
  {
    waitingRoom room(3, 64);
    (void)room.enter({taken, addressA});
    // Taken before the second connection enters, because that one's newer address would come out
    // first.
    ASSERT_TRUE(room.next().has_value());
    (void)room.enter({waiting, addressB});
  }
  EXPECT_TRUE(waiting->closed());
  EXPECT_FALSE(taken->closed());  // its handshake closes it
}

}  // namespace
}  // namespace sail::testing
