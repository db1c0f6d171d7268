/*
 * Runs the network layer over real loopback sockets and checks its address types as plain values.
 * The connection and listener conformance suites get small factory functions, so the same checks
 * run over a socket pair and over TCP. The TCP tests then cover what is particular to dialling:
 * addresses seen from both ends, refusal, cancellation, a chosen source address and a burst of
 * connections. Ports are read back from the listener's Addr(), so a listener has to be open before
 * anything can dial it. The remaining tests parse and compare IPv4 addresses, prefixes and
 * endpoints without a socket.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "base/cancel.h"
#include "base/scope_exit.h"
#include "base/system_message.h"
#include "net/ipv4.h"
#include "net/socket_gate.h"
#include "net/socket_stream.h"
#include "net/tcp.h"
#include "tests/conformance.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

// Unwraps the result so that the function has the plain signature the conformance suite's
// pairMaker takes.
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
  auto l = listenTCP(ipv4{127, 0, 0, 1});
  // The streamed text is evaluated only when the expectation fails, so error() is not read from a
  // successful result.
  EXPECT_TRUE(l.has_value()) << l.error().text();
  return l ? *l : nullptr;
}

connPtr dialListener(listener& l) {
  // The port comes from the listener itself, which works whatever port the system gave it.
  auto c = dialTCP(token{}, ipv4{127, 0, 0, 1}, l.Addr().tcp()->port);
  EXPECT_TRUE(c.has_value()) << c.error().text();
  return c ? *c : nullptr;
}

// The listener suite needs both halves: one function opens the listener, the other dials the one
// it is given.
INSTANTIATE_TEST_SUITE_P(tcp, listenerConformance,
                         ::testing::Values(listenerMaker{"tcp", loopbackListener, dialListener}),
                         makerName{});

TEST(tcp, addressesOfBothEnds) {
  auto [dialled, accepted] = loopbackTcpPair();
  // The ends mirror each other: what one calls remote is local to the other, ports included.
  EXPECT_EQ(dialled->RemoteAddr(), accepted->LocalAddr());
  EXPECT_EQ(dialled->LocalAddr(), accepted->RemoteAddr());
  EXPECT_EQ(accepted->RemoteAddr().kind(), endpointKind::tcp);
  // An assertion rather than an expectation, because the pointer is dereferenced right below.
  ASSERT_NE(accepted->RemoteAddr().tcp(), nullptr);
  EXPECT_EQ(accepted->RemoteAddr().tcp()->host, (ipv4{127, 0, 0, 1}));
  EXPECT_NE(accepted->RemoteAddr().tcp()->port, 0);
  EXPECT_EQ(dialled->RemoteAddr().text(), accepted->LocalAddr().text());
}

TEST(endpoint, kindAddressAndText) {
  const endpoint tcp = tcpAddress{ipv4{192, 168, 1, 20}, 50123};
  // The text form below pads the radio to twelve hex digits, 0011223344AA, and puts the channel
  // after a slash.
  const endpoint bt = btAddress{0x0011223344AAull, 5};
  const struct {
    endpoint e;
    endpointKind kind;
    const char* text;
  } cases[] = {
      {tcp, endpointKind::tcp, "192.168.1.20:50123"},
      {bt, endpointKind::bluetooth, "0011223344AA/5"},
      {endpoint{}, endpointKind::none, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.e.kind(), c.kind) << c.text;
    // An accessor gives null unless the endpoint is of its kind, so an empty endpoint gives null
    // for both.
    EXPECT_EQ(c.e.tcp() != nullptr, c.kind == endpointKind::tcp) << c.text;
    EXPECT_EQ(c.e.bluetooth() != nullptr, c.kind == endpointKind::bluetooth) << c.text;
    EXPECT_EQ(c.e.text(), c.text);
  }
  EXPECT_EQ(tcp.tcp()->host, (ipv4{192, 168, 1, 20}));
  EXPECT_EQ(tcp.tcp()->port, 50123);
  // One differing port, or channel in the next line, is enough to make two endpoints unequal.
  EXPECT_NE(tcp, endpoint(tcpAddress{ipv4{192, 168, 1, 20}, 50124}));
  EXPECT_NE(bt, endpoint(btAddress{0x0011223344AAull, 6}));
  // A radio and channel that read like an address and port stay another kind of endpoint.
  EXPECT_NE(endpoint(tcpAddress{ipv4{0, 0, 0, 1}, 5}), endpoint(btAddress{1, 5}));
}

TEST(tcp, dialRefusedAndCancelled) {
  // Opened only to learn a free port; once it is closed, nothing listens there and the dial is
  // refused. The port has to be read before the close.
  auto l = listenTCP(ipv4{127, 0, 0, 1});
  ASSERT_TRUE(l.has_value());
  const auto port = (*l)->Addr().tcp()->port;
  (void)(*l)->Close();
  auto refused = dialTCP(token{}, ipv4{127, 0, 0, 1}, port);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(is(refused.error(), errorKind::os));
  // The user reads the address and the system's reason; the address, the operation and the
  // system's code are values beside the text, and the call's name never enters the text.
  const std::string dialled = "127.0.0.1:" + std::to_string(port);
  const error& e = refused.error();
  EXPECT_EQ(e.subject(), dialled);
  EXPECT_EQ(e.operation(), "dial");
  EXPECT_EQ(e.kind(), errorKind::os);
  // The outer error passes on the code of the failure at its root, so a caller need not walk down
  // the chain.
  EXPECT_EQ(e.code(), e.root().code());
  EXPECT_EQ(e.root().operation(), "connect");
  EXPECT_EQ(e.text(), dialled + "：" + systemMessage(e.code()));

  auto c = canceller::derive(token{});
  // Cancelled before the dial starts, on a port that would refuse: the cancellation is what must
  // be reported, still with the address as its subject.
  c.cancel();
  auto cancelled = dialTCP(c.tok(), ipv4{127, 0, 0, 1}, port);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().kind(), errorKind::cancelled);
  EXPECT_EQ(cancelled.error().subject(), dialled);
  EXPECT_EQ(cancelled.error().text(), dialled + "：" + cancelledError().text());
}

TEST(tcp, dialFromAGivenLocalAddress) {
  auto l = listenTCP(ipv4{127, 0, 0, 1});
  ASSERT_TRUE(l.has_value());
  // Accept blocks, so it runs in the background while this thread dials; the lambda holds its own
  // copy of the listener pointer.
  auto accepted = std::async(std::launch::async, [l = *l] { return l->Accept(); });
  auto c = dialTCP(token{}, ipv4{127, 0, 0, 1}, (*l)->Addr().tcp()->port,
                   {.localAddress = ipv4{127, 0, 0, 2}});
  ASSERT_TRUE(c.has_value()) << c.error().text();
  auto a = accepted.get();
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ((*a)->RemoteAddr().tcp()->host, (ipv4{127, 0, 0, 2}));
  EXPECT_EQ((*c)->LocalAddr(), (*a)->RemoteAddr());
}

// A burst of connections from many addresses is accepted whole: a wait for the next connection
// never misses one that is already queued, whatever news of it the system gives.
TEST(tcp, listenerAcceptsEveryConnectionOfABurst) {
  auto l = listenTCP(ipv4{127, 0, 0, 1});
  ASSERT_TRUE(l.has_value());
  const listenerPtr listener = *l;
  std::atomic<int> accepted{0};
  std::vector<connPtr> kept;  // the accepting thread's until it is joined
  // The loop ends when Accept fails, which happens once the listener is closed. kept is declared
  // before the thread and so outlives it.
  std::jthread accepting([&] {
    while (auto c = listener->Accept()) {
      ++accepted;
      kept.push_back(*c);
    }
  });
  // Locals are destroyed in reverse order: this closes the listener first, Accept returns, and the
  // thread's destructor can then join. Declared above the thread, it would run too late and the
  // join would wait forever.
  const atExit stop([&] { (void)listener->Close(); });  // before the thread is joined
  std::vector<connPtr> dialled;
  for (std::uint8_t a = 10; a < 30; ++a) {
    for (int i = 0; i < 3; ++i) {
      auto c = dialTCP(token{}, ipv4{127, 0, 0, 1}, listener->Addr().tcp()->port,
                       {.localAddress = ipv4{127, 0, 0, a}});
      ASSERT_TRUE(c.has_value()) << c.error().text();
      dialled.push_back(*c);
    }
  }
  EXPECT_TRUE(eventually([&] { return accepted.load() == 60; })) << accepted.load();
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
    // The code is kept in both outcomes, so a failure can still be explained to the user.
    EXPECT_EQ(end.code, r.closeError);
    EXPECT_EQ(end.bytes, 0u);
  }
}

TEST(ipv4, parsesDottedDecimalAndWritesItBack) {
  struct row {
    const char* text;
    ipv4 ip;
  };
  // Comparing the text again shows that parsing loses nothing: an accepted text is already in the
  // form that text() writes.
  for (const row& r : {row{"192.168.1.20", {192, 168, 1, 20}}, row{"0.0.0.0", {}},
                       row{"255.255.255.255", {255, 255, 255, 255}},
                       row{"10.0.100.9", {10, 0, 100, 9}}, row{"1.2.3.4", {1, 2, 3, 4}}}) {
    const auto ip = ipv4::parse(r.text);
    ASSERT_TRUE(ip.has_value()) << r.text;
    EXPECT_EQ(*ip, r.ip) << r.text;
    EXPECT_EQ(ip->text(), r.text);
  }
}

TEST(ipv4, refusesAnythingButFourDecimalParts) {
  // Leading zeros are refused because some parsers read them as octal, which would make one text
  // mean two addresses.
  for (const char* text : {"",           // empty
                           "1.2.3",      // too few parts
                           "1.2.3.4.5",  // too many
                           "1..3.4",     "1.2.3.",    ".1.2.3",   "300.1.1.1",      "1.2.3.256",
                           "1.2.3.1000",              // out of range
                           "01.2.3.4",   "1.2.3.00",  // leading zeros
                           "1.2.3.4 ",   " 1.2.3.4",  "+1.2.3.4", "1.2.3.-4",       "1.2.3.4a",
                           "a.b.c.d",    "0x1.2.3.4", "fe80::1",  "::ffff:1.2.3.4", "1.2.3.4/24"}) {
    EXPECT_FALSE(ipv4::parse(text).has_value()) << text;
  }
}

TEST(ipv4, fromSliceTakesExactlyFourBytes) {
  const std::vector<std::uint8_t> four = {192, 168, 1, 2};
  EXPECT_EQ(ipv4::fromSlice(four), (ipv4{192, 168, 1, 2}));
  // Only the length counts: the 16 bytes are refused although their last four are a valid address.
  std::vector<std::uint8_t> mapped(16, 0);  // ::ffff:192.168.1.2 is IPv6 here
  mapped[10] = mapped[11] = 0xFF;
  mapped[12] = 192, mapped[13] = 168, mapped[14] = 1, mapped[15] = 2;
  for (const auto& bytes : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{10, 0, 0},
                            std::vector<std::uint8_t>{10, 0, 0, 1, 0}, mapped}) {
    EXPECT_FALSE(ipv4::fromSlice(bytes).has_value()) << bytes.size();
  }
}

TEST(ipv4Prefix, parsesAddressAndLength) {
  const auto p = ipv4Prefix::parse("169.254.10.20/16");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->addr(), (ipv4{169, 254, 10, 20}));
  EXPECT_EQ(p->bits(), 16);
  EXPECT_EQ(p->text(), "169.254.10.20/16");
  EXPECT_EQ(ipv4Prefix::parse("0.0.0.0/0"), ipv4Prefix({}, 0));
  EXPECT_EQ(ipv4Prefix::parse("10.0.0.1/32"), ipv4Prefix({10, 0, 0, 1}, 32));
  // The length must be 0 to 32, in plain digits without sign or leading zero, after exactly one
  // slash.
  for (const char* text :
       {"", "10.0.0.1", "10.0.0.1/", "10.0.0.1/33", "10.0.0.1/-1", "10.0.0.1/08", "10.0.0.1/8/8",
        "10.0.0.1/a", "/8", "fe80::1/64", "10.0.0/8", "10.0.0.1/100"}) {
    EXPECT_FALSE(ipv4Prefix::parse(text).has_value()) << text;
  }
}

TEST(ipv4Prefix, holdsTheAddressesOfItsNetwork) {
  struct row {
    ipv4Prefix prefix;
    ipv4 ip;
    bool held;
  };
  // Written with a host part of 30, which must not matter when addresses are compared.
  const ipv4Prefix slash24({192, 168, 1, 30}, 24);
  // With /23 the third octet keeps its top seven bits, so 76 and 77 share a network and 78 starts
  // the next. The ends matter too: /32 holds one address and /0 holds every address, a case where
  // a mask made by shifting 32 bits by 32 would be undefined.
  for (const row& r : {
           row{slash24, {192, 168, 1, 0}, true},
           row{slash24, {192, 168, 1, 255}, true},
           row{slash24, {192, 168, 2, 1}, false},
           row{slash24, {192, 169, 1, 1}, false},
           row{{{169, 254, 3, 4}, 16}, {169, 254, 200, 9}, true},
           row{{{169, 254, 3, 4}, 16}, {169, 255, 3, 4}, false},
           row{{{10, 213, 77, 2}, 23}, {10, 213, 76, 1}, true},  // a boundary inside an octet
           row{{{10, 213, 77, 2}, 23}, {10, 213, 78, 1}, false},
           row{{{10, 0, 0, 1}, 32}, {10, 0, 0, 1}, true},
           row{{{10, 0, 0, 1}, 32}, {10, 0, 0, 2}, false},
           row{{{10, 0, 0, 1}, 0}, {8, 8, 8, 8}, true},
           row{{{128, 0, 0, 0}, 1}, {255, 0, 0, 0}, true},
           row{{{128, 0, 0, 0}, 1}, {127, 255, 255, 255}, false},
       }) {
    EXPECT_EQ(r.prefix.holds(r.ip), r.held) << r.prefix.text() << " " << r.ip.text();
  }
}

}  // namespace
}  // namespace sail::testing
