// A pairing's negotiated identifier becoming the protocol its session speaks.
#include <gtest/gtest.h>

#include <future>

#include "app/paired_link.h"
#include "pairing/guest.h"
#include "pairing/handshake.h"
#include "pairing/host.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

struct linkedEnds {
  result<pairedLink> guest;
  result<pairedLink> host;
};

// One pairing on loopback: the host offers `hostOffers`, the guest `guestOffers`.
linkedEnds pairOffering(std::vector<std::string> hostOffers, std::vector<std::string> guestOffers) {
  const pairingOptions options{.protocols = std::move(hostOffers),
                               .handshake = 5s,
                               .join = 5s,
                               .listenHost = ipv4{127, 0, 0, 1}};
  auto offer = listen(token{}, {ipv4{127, 0, 0, 1}}, connectionMode::modeLAN, options);
  EXPECT_TRUE(offer.has_value()) << offer.error().text();
  if (!offer) return {fail(offer.error()), fail(offer.error())};
  const canceller stop = canceller::derive(token{});
  auto hosting = std::async(
      std::launch::async, [&, o = *offer] { return speaking(acceptPair(stop.tok(), o, options)); });
  pairingOptions guest = options;
  guest.protocols = std::move(guestOffers);
  auto joined = speaking(joinPair(token{}, offer->inv, guest));
  if (!joined) stop.cancel();
  return {std::move(joined), hosting.get()};
}

// Whatever the guest offers of ours, both ends' sessions speak the row the host chose.
TEST(pairedLink, bothEndsSpeakTheRowTheHostChose) {
  const std::string one(protocol1.id), two(protocol2.id);
  const struct {
    std::vector<std::string> guestOffers;
    const protocol* spoken;
  } rows[] = {
      {{one}, &protocol1},
      {{two}, &protocol2},
      {{two, one}, &protocol2},
      {{one, two}, &protocol2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.guestOffers.front() + (r.guestOffers.size() > 1 ? " first" : " only"));
    auto ends = pairOffering(spokenProtocolIDs(), r.guestOffers);
    ASSERT_TRUE(ends.guest.has_value()) << ends.guest.error().text();
    ASSERT_TRUE(ends.host.has_value()) << ends.host.error().text();
    EXPECT_EQ(ends.guest->spoken, r.spoken);
    EXPECT_EQ(ends.host->spoken, r.spoken);
    (void)ends.guest->conn->Close();
    (void)ends.host->conn->Close();
  }
}

// Pairing may negotiate an identifier that no row names (its caller offered one): that is a
// mismatch on both ends, never protocol 1.
TEST(pairedLink, anIdentifierWithoutARowIsAMismatch) {
  auto ends = pairOffering({"sail-courier-lan/9"}, {"sail-courier-lan/9"});
  ASSERT_FALSE(ends.guest.has_value());
  ASSERT_FALSE(ends.host.has_value());
  EXPECT_TRUE(is(ends.guest.error(), protocolMismatch)) << ends.guest.error().text();
  EXPECT_TRUE(is(ends.host.error(), protocolMismatch)) << ends.host.error().text();
}

TEST(pairedLink, identifiersNameTheirRowsExactly) {
  const struct {
    std::string_view id;
    const protocol* row;
  } rows[] = {
      {"sail-courier-lan/1", &protocol1},
      {"sail-courier-lan/2", &protocol2},
      {"SAIL-COURIER-LAN/2", nullptr},
      {"sail-courier-lan/3", nullptr},
      {"", nullptr},
  };
  for (const auto& r : rows) EXPECT_EQ(protocolNamed(r.id), r.row) << r.id;
  EXPECT_EQ(spokenProtocolIDs(),
            (std::vector<std::string>{"sail-courier-lan/2", "sail-courier-lan/1"}));
}

}  // namespace
}  // namespace sail::testing
