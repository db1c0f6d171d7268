#include <gtest/gtest.h>

#include <future>

#include "base/cancel.h"
#include "base/system_message.h"
#include "net/socket_gate.h"
#include "net/socket_stream.h"
#include "net/tcp.h"
#include "tests/conformance.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

std::pair<connPtr, connPtr> localPair() {
  auto p = socketPair();
  EXPECT_TRUE(p.has_value());
  return *p;
}

INSTANTIATE_TEST_SUITE_P(socketPair, connectionConformance,
                         ::testing::Values(pairMaker{"socketPair", localPair}), makerName{});
INSTANTIATE_TEST_SUITE_P(tcp, connectionConformance,
                         ::testing::Values(pairMaker{"tcp", loopbackTcpPair}), makerName{});

listenerPtr loopbackListener() {
  auto l = listenTCP("127.0.0.1");
  EXPECT_TRUE(l.has_value()) << l.error().text();
  return l ? *l : nullptr;
}

connPtr dialListener(listener& l) {
  auto c = dialTCP(token{}, "127.0.0.1", l.Addr().port);
  EXPECT_TRUE(c.has_value()) << c.error().text();
  return c ? *c : nullptr;
}

INSTANTIATE_TEST_SUITE_P(tcp, listenerConformance,
                         ::testing::Values(listenerMaker{"tcp", loopbackListener, dialListener}),
                         makerName{});

TEST(tcp, addressesOfBothEnds) {
  auto [dialled, accepted] = loopbackTcpPair();
  EXPECT_EQ(dialled->RemoteAddr().text, accepted->LocalAddr().text);
  EXPECT_EQ(accepted->RemoteAddr().network, "tcp");
  EXPECT_EQ(accepted->RemoteAddr().ip, (std::vector<std::uint8_t>{127, 0, 0, 1}));
}

TEST(tcp, dialRefusedAndCancelled) {
  auto l = listenTCP("127.0.0.1");
  ASSERT_TRUE(l.has_value());
  const auto port = (*l)->Addr().port;
  (void)(*l)->Close();
  auto refused = dialTCP(token{}, "127.0.0.1", port);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(is(refused.error(), errorKind::os));
  // The user reads the address and the system's reason; the call's name stays in the value.
  const error& why = refused.error().root();
  EXPECT_EQ(why.operation(), "connect");
  EXPECT_EQ(why.text(), "127.0.0.1:" + std::to_string(port) + ": " + systemMessage(why.code()));

  auto c = canceller::derive(token{});
  c.cancel();
  auto cancelled = dialTCP(c.tok(), "127.0.0.1", port);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_TRUE(is(cancelled.error(), errorKind::cancelled));
}

TEST(tcp, dialFromAGivenLocalAddress) {
  auto l = listenTCP("127.0.0.1");
  ASSERT_TRUE(l.has_value());
  auto accepted = std::async(std::launch::async, [l = *l] { return l->Accept(); });
  auto c = dialTCP(token{}, "127.0.0.1", (*l)->Addr().port, {.localAddress = "127.0.0.2"});
  ASSERT_TRUE(c.has_value()) << c.error().text();
  auto a = accepted.get();
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ((*a)->RemoteAddr().ip, (std::vector<std::uint8_t>{127, 0, 0, 2}));
}

// The peer's close as the system reports it with the close event: an orderly close (0) is the
// end of the stream, anything else (a reset, an abort, a network gone) is that failure.
TEST(socketGate, closeEventErrorDecidesBetweenEndAndFailure) {
  struct row {
    int closeError;
    ioState state;
  };
  // 10054, 10053 and 10050 are what Windows reports for a reset, an abort and a network gone
  // down; 104 is a reset on Linux.
  for (const row r :
       {row{0, ioState::ended}, row{10054, ioState::failed}, row{10053, ioState::failed},
        row{10050, ioState::failed}, row{104, ioState::failed}}) {
    const ioResult end = endOfStream(r.closeError);
    EXPECT_EQ(end.state, r.state) << r.closeError;
    EXPECT_EQ(end.code, r.closeError);
    EXPECT_EQ(end.bytes, 0u);
  }
}

TEST(tcp, ipv4TextRoundTrip) {
  for (const char* text : {"192.168.1.20", "0.0.0.0", "255.255.255.255", "10.0.100.9"}) {
    const auto ip = parseIPv4(text);
    ASSERT_TRUE(ip.has_value()) << text;
    EXPECT_EQ(formatIPv4(*ip), text);
  }
  EXPECT_EQ(parseIPv4("1.2.3.4"), (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  for (const char* text : {"fe80::1", "300.1.1.1", "", "1.2.3", "1.2.3.4.5", "1..3.4", "1.2.3.",
                           ".1.2.3", "01.2.3.4", "1.2.3.4 ", " 1.2.3.4", "+1.2.3.4", "1.2.3.-4",
                           "1.2.3.4a", "1.2.3.256", "1.2.3.1000", "a.b.c.d"}) {
    EXPECT_FALSE(parseIPv4(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace sail::testing
