/*
 * Checks Bluetooth addresses, the choice of the radio, the socket address bytes, and how a stream
 * treats deadlines and closing. The stream tests run on standIn, a local socket pair whose ends
 * carry hostAddr and guestAddr, so they and the shared conformance suite need no Bluetooth
 * hardware. Address, radio and encoding tests work on plain values. Only the listening test asks
 * the system itself, and it skips where a radio exists. Stream tests make a new pair each time,
 * because a deadline or a close stays with the end it was set on.
 */
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "base/system_words.h"
#include "bluetooth/adapters.h"
#include "bluetooth/address.h"
#include "bluetooth/bluetooth.h"
#include "bluetooth/socket_address.h"
#include "net/socket_stream.h"
#include "tests/conformance.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

// The leading zero byte is useful: it has to survive both in the text and in the encoded bytes.
constexpr btAddress hostAddr{0x0011223344AAull, 5};
constexpr btAddress guestAddr{0xA1B2C3D4E5F6ull, 12};

// An RFCOMM stream over a local socket pair: the stream, its rules and its addresses are those of
// a dialled or accepted RFCOMM connection.
std::pair<connPtr, connPtr> standIn() {
  // The first end has guestAddr as its own address and hostAddr as its peer's. The tests below
  // expect an empty read, an empty write and a second Close to succeed on a closed end, which goes
  // with closedCalls::succeed.
  auto p = socketPair(guestAddr, hostAddr, closedCalls::succeed);
  EXPECT_TRUE(p.has_value()) << p.error().text();
  return *p;
}

INSTANTIATE_TEST_SUITE_P(rfcomm, connectionConformance,
                         ::testing::Values(pairMaker{"rfcommStandIn", standIn, false}),
                         makerName{});

TEST(btAddress, textAndNetwork) {
  // The address is padded to twelve hexadecimal digits and the channel follows in decimal: 0x1 on
  // channel 1 gives 000000000001/1, and channel 30 stays 30.
  const struct {
    btAddress addr;
    const char* text;
  } cases[] = {
      {{0x0011223344AAull, 5}, "0011223344AA/5"},
      {{0xFFFFFFFFFFFFull, 30}, "FFFFFFFFFFFF/30"},
      {{0x1ull, 1}, "000000000001/1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.addr.text(), c.text);
    const endpoint e = c.addr;
    EXPECT_EQ(e.kind(), endpointKind::bluetooth);
    EXPECT_EQ(e.tcp(), nullptr);
    ASSERT_NE(e.bluetooth(), nullptr);
    EXPECT_EQ(*e.bluetooth(), c.addr);
    EXPECT_EQ(e.text(), c.text);
  }
  auto [a, b] = standIn();
  EXPECT_EQ(a->LocalAddr().text(), "A1B2C3D4E5F6/12");
  EXPECT_EQ(a->RemoteAddr().text(), "0011223344AA/5");
}

TEST(defaultRadio, theSwitchedOnAdapterWithTheLowestIndexWhateverTheListOrder) {
  constexpr std::uint64_t builtIn = 0x00AA01000000ull, dongle = 0x00AA01010001ull;
  // An adapter counts only when it is switched on and has an address other than zero. In the
  // fourth case index 0 is on but has address 0, so the dongle at index 1 is taken. Zero is the
  // answer when no adapter is left.
  const struct {
    std::vector<adapterRow> rows;
    std::uint64_t radio;
  } cases[] = {
      // The kernel lists the adapter added last first.
      {{{1, true, dongle}, {0, true, builtIn}}, builtIn},
      {{{0, true, builtIn}, {1, true, dongle}}, builtIn},
      {{{1, true, dongle}, {0, false, builtIn}}, dongle},
      {{{0, true, 0}, {1, true, dongle}}, dongle},
      {{{0, false, builtIn}}, 0},
      {{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(defaultRadio(c.rows), c.radio);
}

TEST(socketAddress, thirtyBytesLittleEndianAndBack) {
  // The parts follow each other without padding: 2 + 8 + 16 + 4 = 30 bytes. Each number starts
  // with its lowest byte, so 0x0011223344AA begins with AA 44 33.
  const socketAddressBytes expected = {
      0x20, 0x00,                                                              // family 32
      0xAA, 0x44, 0x33, 0x22, 0x11, 0x00, 0x00, 0x00,                          // radio
      0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  // class identifier
      0x05, 0x00, 0x00, 0x00,                                                  // channel
  };
  EXPECT_EQ(encodeSocketAddress(hostAddr), expected);
  auto back = decodeSocketAddress(expected);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->text(), "0011223344AA/5");
  const auto any = encodeSocketAddress({0x0011223344AAull, anyChannel});
  EXPECT_EQ(std::vector<std::uint8_t>(any.end() - 4, any.end()),
            (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));

  socketAddressBytes otherFamily = expected;
  otherFamily[0] = 2;
  // One input has the full length but family 2 instead of 32, the other is cut to 29 bytes. Both
  // must be refused with the same text.
  for (const auto& bad : {std::vector<std::uint8_t>(otherFamily.begin(), otherFamily.end()),
                          std::vector<std::uint8_t>(expected.begin(), expected.end() - 1)}) {
    auto r = decodeSocketAddress(bad);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "无法识别蓝牙设备地址");
  }
}

// Machines without a radio (CI, Wine, a kernel without Bluetooth) all read as the missing adapter.
TEST(systemBluetooth, withoutARadioListenFailsWithTheNoAdapterText) {
  if (localRadioAddress().has_value()) GTEST_SKIP() << "this computer has a radio";
  auto l = listenBluetooth();
  ASSERT_FALSE(l.has_value());
  EXPECT_EQ(l.error().text(), words::noBluetoothAdapter);
}

TEST(rfcommStream, emptyBuffersReturnAtOnceEvenWhenClosed) {
  auto [a, b] = standIn();
  ASSERT_TRUE(a->Close().has_value());
  auto r = a->Read({});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 0u);
  EXPECT_TRUE(a->Write({}).has_value());
}

// A short deadline ends a waiting read once it passed.
TEST(rfcommStream, shortDeadlineEndsAWaitingRead) {
  auto [a, b] = standIn();
  std::byte one[1];
  const auto start = clock::now();
  // The other end stays open and writes nothing, so only the deadline can end the read. The time
  // check at the end catches a read that gives up too early.
  ASSERT_TRUE(a->SetReadDeadline(start + 50ms).has_value());
  auto r = a->Read(one);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(is(r.error(), errorKind::timeout)) << r.error().text();
  EXPECT_GE(clock::now() - start, 50ms);
}

TEST(rfcommStream, passedDeadlineWinsOverPendingDataUntilCleared) {
  // All three values lift the passed deadline. timePoint{} has to count as no deadline, not as a
  // moment long gone.
  for (const timePoint cleared : {noDeadline, timePoint{}, clock::now() + 1h}) {
    auto [a, b] = standIn();
    ASSERT_TRUE(b->Write(asBytes("data")).has_value());
    ASSERT_TRUE(a->SetDeadline(clock::now() - 1ms).has_value());
    std::byte buf[4];
    auto late = a->Read(buf);
    ASSERT_FALSE(late.has_value());
    EXPECT_TRUE(is(late.error(), errorKind::timeout));
    EXPECT_TRUE(is(a->Write(asBytes("x")).error(), errorKind::timeout));
    ASSERT_TRUE(a->SetDeadline(cleared).has_value());
    // All four bytes must still be there: the read that timed out may not have taken any of the
    // pending data.
    EXPECT_EQ(readString(*a, 4), "data");
  }
}

TEST(rfcommStream, closeEndsAWaitingReadAndASecondCloseSucceeds) {
  auto [a, b] = standIn();
  // The lambda holds its own copy of the pointer, so the stream outlives the read even if the test
  // leaves early.
  auto reading = std::async(std::launch::async, [a = a] {
    std::byte one[1];
    return a->Read(one);
  });
  // The read must still be waiting after 30 ms; had it returned by itself, the close would not be
  // what ended it.
  ASSERT_EQ(reading.wait_for(30ms), std::future_status::timeout);
  ASSERT_TRUE(a->Close().has_value());
  ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
  auto r = reading.get();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(is(r.error(), errorKind::closed)) << r.error().text();
  EXPECT_TRUE(a->Close().has_value());
}

}  // namespace
}  // namespace sail::testing
