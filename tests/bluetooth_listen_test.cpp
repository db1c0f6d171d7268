/*
 * Runs the Bluetooth listener and dialler over the fake and checks the addresses and errors they
 * return and the sockets and adverts they leave behind. The conformance suite shares one fake
 * between its listening and dialling helpers, while the other tests build their own, so that
 * injected failures and recorded descriptors stay apart. Calls expected to block run in
 * std::async, and the test thread watches them with time limits.
 */
#include <gtest/gtest.h>

#include <future>

#include "base/system_words.h"
#include "bluetooth/bluetooth.h"
#include "tests/bluetooth_fake.h"
#include "tests/conformance.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;
using step = fakeBluetooth::step;

// Both helpers below need the same radio, so they share this static. `assigned` stays unset here,
// which gives successive listeners different channels until the numbering wraps.
fakeBluetooth& sharedFake() {
  static fakeBluetooth fake;
  return fake;
}

listenerPtr fakeListener() {
  // The check is an EXPECT because gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns one. A failure is reported and the caller receives nullptr.
  auto l = listenBluetooth(sharedFake());
  EXPECT_TRUE(l.has_value()) << l.error().text();
  return l ? *l : nullptr;
}

connPtr dialFake(listener& l) {
  // The channel is chosen by the fake at bind time, so it has to be read from the listener. The
  // local keeps the endpoint alive while the pointer from bluetooth() is read.
  const auto at = l.Addr();
  auto c = dialBluetooth(token{}, sharedFake().radio, at.bluetooth()->port, sharedFake());
  EXPECT_TRUE(c.has_value()) << c.error().text();
  return c ? *c : nullptr;
}

INSTANTIATE_TEST_SUITE_P(bluetooth, listenerConformance,
                         ::testing::Values(listenerMaker{"bluetooth", fakeListener, dialFake}),
                         makerName{});

// Channels 0 and 31 lie just outside the valid 1 to 30, and a radio of 0 must read the same as a
// radio lookup that fails. An empty text marks the steps whose system error is passed on without a
// sentence of ours.
TEST(listenBluetooth, everyFailingStepHasItsTextAndLeavesNoSocketOpen) {
  const struct {
    step failing;
    std::optional<std::uint32_t> channel;
    std::uint64_t radio;
    std::string text;  // the whole text, or its first line when a cause follows
    bool wrapped;
  } cases[] = {
      {step::radio, {}, 0x0011223344AAull, std::string(words::noBluetoothAdapter), false},
      {step::none, {}, 0, std::string(words::noBluetoothAdapter), false},
      {step::open, {}, 0x0011223344AAull, std::string(cannotEnableText), true},
      {step::bind, {}, 0x0011223344AAull, std::string(cannotBindText), true},
      {step::listen, {}, 0x0011223344AAull, "", false},
      {step::localAddress, {}, 0x0011223344AAull, "", false},
      {step::none, 0, 0x0011223344AAull, std::string(noChannelText), false},
      {step::none, 31, 0x0011223344AAull, std::string(noChannelText), false},
      {step::advertise, {}, 0x0011223344AAull, std::string(cannotRegisterText), true},
  };
  for (const auto& c : cases) {
    // Prints the step's number with a failure. The three rows with step::none all print 0, so they
    // are told apart by the message.
    SCOPED_TRACE(static_cast<int>(c.failing));
    fakeBluetooth fake;
    fake.failing = c.failing;
    fake.assigned = c.channel;
    fake.radio = c.radio;
    auto l = listenBluetooth(fake);
    ASSERT_FALSE(l.has_value());
    const std::string& text = l.error().text();
    if (c.wrapped) {
      EXPECT_TRUE(text.starts_with(c.text)) << text;
      ASSERT_NE(l.error().cause(), nullptr);
      // A wrapped error reads as our sentence followed directly by its cause, so nothing may be
      // added between or after them.
      EXPECT_EQ(text, c.text + l.error().cause()->text());
    } else if (!c.text.empty()) {
      EXPECT_EQ(text, c.text);
    } else {
      EXPECT_TRUE(is(l.error(), errorKind::os)) << text << " is the system's error, unwrapped";
    }
    // Checked while the fake is still alive, since it holds the list. The list is empty when open
    // itself fails, and the loop then has nothing to check.
    for (const nativeSocket s : fake.opened()) EXPECT_TRUE(descriptorClosed(s));
  }
}

TEST(listenBluetooth, serviceIsAdvertisedExactlyWhileTheListenerIsOpen) {
  fakeBluetooth fake;
  fake.assigned = 7;
  auto l = listenBluetooth(fake);
  ASSERT_TRUE(l.has_value()) << l.error().text();
  EXPECT_EQ((*l)->Addr(), endpoint(btAddress{0x0011223344AAull, 7}));
  EXPECT_EQ((*l)->Addr().text(), "0011223344AA/7");
  EXPECT_EQ(fake.adverts(), (std::vector<std::string>{"+0011223344AA/7"}));
  auto accepting = std::async(std::launch::async, [l = *l] { return l->Accept(); });
  // Accept must still be waiting here, so that the Close below is what ends it.
  ASSERT_EQ(accepting.wait_for(20ms), std::future_status::timeout);
  EXPECT_TRUE((*l)->Close().has_value());
  // A second Close must succeed too, and the advert list below shows that it does not withdraw the
  // service again.
  EXPECT_TRUE((*l)->Close().has_value());
  ASSERT_EQ(accepting.wait_for(5s), std::future_status::ready);
  auto r = accepting.get();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(is(r.error(), errorKind::closed)) << r.error().text();
  EXPECT_EQ(fake.adverts(), (std::vector<std::string>{"+0011223344AA/7", "-0011223344AA/7"}));
  EXPECT_TRUE(descriptorClosed(fake.opened().front()));
}

TEST(dialBluetooth, firedTokenEndsAHangingDialAndClosesItsSocket) {
  for (const bool byDeadline : {false, true}) {
    fakeBluetooth fake;
    auto c = byDeadline ? canceller::withTimeout(token{}, 50ms) : canceller::derive(token{});
    auto dialling = std::async(std::launch::async,
                               [&] { return dialBluetooth(c.tok(), fake.silentRadio, 3, fake); });
    // The fake sets the silent peer inside connect, so seeing it means that the dial is already
    // hanging. Cancelling earlier could test a token fired before the dial instead.
    ASSERT_TRUE(eventually([&] { return fake.silentPeer() >= 0; }));
    if (!byDeadline) c.cancel();
    ASSERT_EQ(dialling.wait_for(5s), std::future_status::ready);
    auto r = dialling.get();
    ASSERT_FALSE(r.has_value());
    // Any of the three kinds is accepted, because the test fixes only that the dial ends, not
    // whether the closed socket or the token is reported.
    EXPECT_TRUE(is(r.error(), errorKind::closed) || r.error().timeout() ||
                is(r.error(), errorKind::cancelled))
        << r.error().text();
    EXPECT_EQ(r.error().subject(), (btAddress{fake.silentRadio, 3}.text()));
    EXPECT_EQ(r.error().operation(), "dial");
    // The far end sees a hang-up only when the dialling descriptor is closed, which shows that the
    // socket was not leaked.
    EXPECT_TRUE(eventually([&] { return peerGone(fake.silentPeer()); }));
  }
}

TEST(dialBluetooth, aTokenThatAlreadyFiredNeverYieldsAConnection) {
  fakeBluetooth fake;
  fake.assigned = 4;
  // A listener is open on the dialled channel, so the failure below cannot come from a missing
  // peer.
  auto l = listenBluetooth(fake);
  ASSERT_TRUE(l.has_value());
  auto c = canceller::derive(token{});
  c.cancel();
  auto r = dialBluetooth(c.tok(), fake.radio, 4, fake);
  ASSERT_FALSE(r.has_value());
  for (const nativeSocket s : fake.opened()) {
    // The listener's socket was opened first and is meant to stay open. Any other socket came from
    // the dial and must be closed.
    if (s != fake.opened().front()) {
      EXPECT_TRUE(descriptorClosed(s));
    }
  }
}

TEST(dialBluetooth, localAddressComesFromTheConnectedSocket) {
  fakeBluetooth fake;
  fake.assigned = 9;
  auto l = listenBluetooth(fake);
  ASSERT_TRUE(l.has_value());
  auto accepted = std::async(std::launch::async, [l = *l] { return l->Accept(); });
  auto c = dialBluetooth(token{}, fake.radio, 9, fake);
  ASSERT_TRUE(c.has_value()) << c.error().text();
  EXPECT_EQ((*c)->RemoteAddr().text(), "0011223344AA/9");
  // The fake binds the dialling socket to a guest address, here AB0000000001/1, so a local address
  // copied from the dialled one would be caught.
  EXPECT_NE((*c)->LocalAddr().text(), "0011223344AA/9");
  auto a = accepted.get();
  ASSERT_TRUE(a.has_value());
  // Each side's remote address must equal the other side's local address.
  EXPECT_EQ((*a)->RemoteAddr(), (*c)->LocalAddr());
  EXPECT_EQ((*a)->LocalAddr(), (*c)->RemoteAddr());
}

// A peer gone before the listener could name it is passed over: the listener stays open and
// hands out the next connection.
TEST(listenBluetooth, aPeerThatCannotBeNamedIsPassedOver) {
  fakeBluetooth fake;
  fake.assigned = 11;
  auto l = listenBluetooth(fake);
  ASSERT_TRUE(l.has_value()) << l.error().text();
  fake.peerFailures = 1;
  // A local stream connect completes once it is queued, without waiting for Accept. The first
  // connection is therefore ahead of the second, and the single injected failure falls on it.
  auto first = dialBluetooth(token{}, fake.radio, 11, fake);
  ASSERT_TRUE(first.has_value()) << first.error().text();
  auto accepting = std::async(std::launch::async, [l = *l] { return l->Accept(); });
  auto second = dialBluetooth(token{}, fake.radio, 11, fake);
  ASSERT_TRUE(second.has_value()) << second.error().text();
  ASSERT_EQ(accepting.wait_for(5s), std::future_status::ready);
  auto a = accepting.get();
  ASSERT_TRUE(a.has_value()) << a.error().text();
  // The guest addresses differ, AB0000000001/1 and then AB0000000002/1, so this proves which
  // connection was handed out.
  EXPECT_EQ((*a)->RemoteAddr(), (*second)->LocalAddr());
  // If the listener left the skipped connection open, the read would end in a timeout rather than
  // hang, and the eof check would fail.
  ASSERT_TRUE((*first)->SetReadDeadline(clock::now() + 5s).has_value());
  std::byte one[1];
  auto r = (*first)->Read(one);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(is(r.error(), errorKind::eof)) << r.error().text();
  (void)(*l)->Close();
}

}  // namespace
}  // namespace sail::testing
