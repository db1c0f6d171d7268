/*
 * Tests pairing from both sides: a host that listens and checks guests, and a guest that dials and
 * checks the host. hostTest runs a real host in the background and gives the tests its parsed key,
 * so a guest goes the whole way of dial, TLS handshake, secret and confirm byte. Other tests
 * replace one side with a plain OpenSSL peer, a listener that hangs up or a recording probe, to
 * reach failures that two well-behaved ends never show. Background work is ended by cancelling or
 * by closing the listener before its result is collected. The last tests look at the certificate
 * and its dates.
 */
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <future>
#include <thread>

#include "base/signal.h"
#include "base/system_message.h"
#include "base/system_words.h"
#include "net/socket_stream.h"
#include "net/tcp.h"
#include "pairing/guest.h"
#include "pairing/handshake.h"
#include "pairing/host.h"
#include "tests/prefixes.h"
#include "tests/stalled_strangers.h"
#include "tests/support.h"
#include "tests/tls_support.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

// A read that must fail: the error it failed with.
error readFailure(connection& c) {
  EXPECT_TRUE(c.SetReadDeadline(clock::now() + 30s).has_value());  // a failure, not a hang
  std::byte one[1];
  auto r = c.Read(one);
  EXPECT_FALSE(r.has_value());
  // Should the read succeed, the caller gets a plain error instead of a missing one, and its own
  // check of the kind then fails too.
  return r ? error::plain("read succeeded") : r.error();
}

// Tries both directions, since a link could work one way only. A failed ASSERT returns from this
// helper, not from the test that called it.
void expectTalking(connection& a, connection& b) {
  ASSERT_TRUE(a.Write(asBytes("ping")).has_value());
  EXPECT_EQ(readString(b, 4), "ping");
  ASSERT_TRUE(b.Write(asBytes("pong")).has_value());
  EXPECT_EQ(readString(a, 4), "pong");
}

// A host on 127.0.0.1 running acceptPair in the background.
class hostTest : public ::testing::Test {
 protected:
  // Runs the host in the background until it pairs or is cancelled. A test that wants other host
  // options sets them before the call, because the listener is opened here.
  void startHost(clock::duration handshakeLimit = 2s) {
    options_.handshake = handshakeLimit;
    auto offer = listen(hostCancel_.tok(), {ipv4{127, 0, 0, 1}}, connectionMode::modeLAN, options_);
    ASSERT_TRUE(offer.has_value()) << offer.error().text();
    // The key goes through its text form and back, so guests dial with what a user would have
    // typed, not with the host's own object.
    auto parsed = parseCode(code(offer->inv));
    ASSERT_TRUE(parsed.has_value());
    key_ = *parsed;
    // The offer is copied into the lambda because the local one is gone when this function
    // returns. The fixture is used through this, so it has to outlive the task; TearDown sees to
    // that.
    accepting_ = std::async(std::launch::async, [this, o = *offer] {
      return acceptPair(hostCancel_.tok(), o, options_);
    });
  }

  void TearDown() override {
    // Cancel comes first: a host that has not paired would go on waiting, and get() with it. The
    // future is no longer valid if the test has already taken the result through hostResult.
    hostCancel_.cancel();
    if (accepting_.valid()) (void)accepting_.get();
  }

  // A connection to the host from `source`, another address of this machine's loopback.
  connPtr dialHost(ipv4 source = ipv4{127, 0, 0, 1}) {
    auto c = dialTCP(token{}, ipv4{127, 0, 0, 1}, key_.port, {.localAddress = source});
    EXPECT_TRUE(c.has_value()) << source.text();
    return c ? *c : nullptr;
  }

  // Takes the result out of the future, so it can be called once for each startHost.
  result<paired> hostResult() {
    EXPECT_EQ(accepting_.wait_for(30s), std::future_status::ready);
    return accepting_.get();
  }

  pairingOptions options_{
      .protocols = spokenProtocolIDs(), .join = 10s, .listenHost = ipv4{127, 0, 0, 1}};
  // Ends the background host; tests also cancel it themselves to see how the host stops.
  canceller hostCancel_ = canceller::derive(token{});
  // What a guest knows of the host. Tests that need a bad key change a copy and leave this one
  // good.
  invitation key_;
  std::future<result<paired>> accepting_;
};

TEST_F(hostTest, guestPairsThroughTheOneAddressThatAnswersAndBothEndsTalk) {
  startHost();
  // The address that answers stands in the middle, so neither trying just the first nor just the
  // last would pass.
  key_.ips = {ipv4{127, 0, 0, 2}, ipv4{127, 0, 0, 1},
              ipv4{127, 0, 0, 3}};  // the host listens on 127.0.0.1 only
  auto joined = joinPair(token{}, key_, options_);
  ASSERT_TRUE(joined.has_value()) << joined.error().text();
  auto hosted = hostResult();
  ASSERT_TRUE(hosted.has_value()) << hosted.error().text();
  expectTalking(*joined->conn, *hosted->conn);
}

TEST_F(hostTest, badGuestsAreDroppedAndAGoodGuestStillPairs) {
  startHost();
  invitation wrongPin = key_;
  // Flips one bit of the pin. The host is honest here; it is the guest that must turn it down and
  // close its connection.
  wrongPin.pin[0] ^= 1;
  auto raw = dialHost();
  auto refused = authenticateHost(token{}, raw, wrongPin, options_.protocols);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(is(refused.error(), certificateMismatch)) << refused.error().text();
  EXPECT_TRUE(is(readFailure(*raw), errorKind::closed)) << "the raw connection stays open";

  invitation wrongSecret = key_;
  // Changes the byte at index 23 only, so a host that compared just the first part of the secret
  // would let this guest in.
  wrongSecret.secret[23] ^= 1;
  auto dropped = authenticateHost(token{}, dialHost(), wrongSecret, options_.protocols);
  ASSERT_FALSE(dropped.has_value());
  // The guest is told nothing about the reason: the host closes, and the guest reads the end of
  // the stream where the confirm byte should be.
  EXPECT_TRUE(is(dropped.error(), errorKind::eof)) << dropped.error().text();

  // Both bad guests came first, yet the same host still accepts the good key.
  auto joined = joinPair(token{}, key_, options_);
  ASSERT_TRUE(joined.has_value()) << joined.error().text();
  auto hosted = hostResult();
  ASSERT_TRUE(hosted.has_value());
  expectTalking(*joined->conn, *hosted->conn);
}

TEST_F(hostTest, guestSendingTooShortASecretIsDroppedAtTheHandshakeDeadline) {
  startHost(300ms);
  auto client = plainClient({std::string(protocol1.id)});
  auto raw = dialHost();
  auto tls = tlsConnection::make(raw, client.get(), tlsConnection::side::client);
  ASSERT_TRUE(tls.has_value());
  ASSERT_TRUE((*tls)->Handshake().has_value());
  // 23 bytes are too few, so the host goes on reading for the rest until its 300 ms are over and
  // then closes. The guest sees that as the end of the stream.
  ASSERT_TRUE((*tls)->Write(std::as_bytes(std::span(key_.secret).first(23))).has_value());
  const error e = readFailure(**tls);
  EXPECT_TRUE(is(e, errorKind::eof)) << e.text();
}

// Strangers on several addresses hold every slot they may and dial again as soon as one is
// closed; a guest still pairs within the attempt's own limit.
TEST_F(hostTest, guestPairsWhileStrangersOnSeveralAddressesHoldTheirSlots) {
  using stall = stalledStrangers::stall;
  // With three connections for each address, the rounds wait for 3, 12 and 48 dials. Twelve fill
  // every slot of the host, and 48 are four times as many.
  for (const auto& [addresses, how] :
       {std::pair{1, stall::silent}, std::pair{4, stall::silent}, std::pair{16, stall::afterTLS}}) {
    SCOPED_TRACE(addresses);
    // A new host for each round; the previous one has already been collected by hostResult, so the
    // future can be replaced.
    startHost(60s);  // no slot frees by itself while the guest tries
    stalledStrangers strangers(key_.port, addresses, how);
    // The strangers are in before the guest.
    ASSERT_TRUE(eventually([&] { return strangers.dials() >= 3 * addresses; }));
    auto joined = joinPair(token{}, key_, options_);
    ASSERT_TRUE(joined.has_value()) << joined.error().text();
    auto hosted = hostResult();
    ASSERT_TRUE(hosted.has_value()) << hosted.error().text();
    expectTalking(*joined->conn, *hosted->conn);
  }
}

// However many strangers wait for a slot, a guest that comes after them gets the next one.
TEST_F(hostTest, aNewcomerGetsTheNextFreeSlotAheadOfStrangersAlreadyWaiting) {
  options_.handshakeStall = 10min;  // no slot is taken from a silent peer during the test
  startHost(10min);
  auto client = plainClient({std::string(protocol1.id)});
  std::vector<tlsPtr> holders;  // twelve strangers through their TLS handshake hold every slot
  for (std::uint8_t a = 2; a < 6; ++a) {
    for (int i = 0; i < 3; ++i) {
      auto tls = tlsConnection::make(dialHost(ipv4{127, 0, 0, a}), client.get(),
                                     tlsConnection::side::client);
      ASSERT_TRUE(tls && (*tls)->Handshake()) << int{a};
      holders.push_back(*tls);
    }
  }
  std::vector<connPtr> waiting;  // three strangers on each of sixteen more addresses
  for (std::uint8_t a = 10; a < 26; ++a) {
    for (int i = 0; i < 3; ++i) waiting.push_back(dialHost(ipv4{127, 0, 0, a}));
  }
  // Dialled here, ahead of its TLS handshake, so that its place in the queue is known: after the
  // 48 strangers.
  const connPtr guest = dialHost();
  // An address has at most three connections with the host: the fourth from the guest's is
  // closed at once, which shows that the host has taken in everything that came before it.
  std::vector<connPtr> more = {dialHost(), dialHost(), dialHost()};
  // The guest's connection and the first two of these make three, so the last one is over the
  // limit for the address.
  EXPECT_TRUE(is(readFailure(*more.back()), errorKind::eof));

  // authenticateHost is used instead of joinPair because the connection already exists; joinPair
  // would dial anew. The attempt therefore needs its own time limit.
  auto attempt = canceller::withTimeout(token{}, options_.join);
  // The guest starts its handshake while every slot is still taken, then one holder is closed
  // below. It must get that slot within the 10 s of the attempt although 48 others have waited
  // longer.
  auto joining = std::async(std::launch::async, [&] {
    return authenticateHost(attempt.tok(), guest, key_, options_.protocols);
  });
  (void)holders.front()->Close();  // frees exactly one slot
  auto joined = joining.get();
  ASSERT_TRUE(joined.has_value()) << joined.error().text();
  auto hosted = hostResult();
  ASSERT_TRUE(hosted.has_value()) << hosted.error().text();
  expectTalking(**joined, *hosted->conn);
}

TEST_F(hostTest, strangerOpeningManyConnectionsHoldsThreeSlotsAndAGuestStillPairs) {
  startHost(60s);
  std::vector<connPtr> stranger;
  // Twelve from one address: three are kept and nine must be closed.
  for (int i = 0; i < 12; ++i) stranger.push_back(dialHost(ipv4{127, 0, 0, 2}));
  // The host takes connections in order: the first three hold slots, the rest go at once.
  for (std::size_t i = 3; i < stranger.size(); ++i) {
    EXPECT_TRUE(is(readFailure(*stranger[i]), errorKind::eof)) << "connection " << i;
  }
  // One of the three held ones is in its handshake: it gets an answer, not an end of stream.
  auto client = plainClient({std::string(protocol1.id)});
  // Index 2 is the last connection that was let in, so this also pins the limit from below: a host
  // that kept only two would fail here.
  auto tls = tlsConnection::make(stranger[2], client.get(), tlsConnection::side::client);
  ASSERT_TRUE(tls.has_value());
  EXPECT_TRUE((*tls)->Handshake().has_value());

  options_.join = 3s;  // far below the host's handshake limit: no slot frees in time by itself
  auto joined = joinPair(token{}, key_, options_);
  ASSERT_TRUE(joined.has_value()) << joined.error().text();
  auto hosted = hostResult();
  ASSERT_TRUE(hosted.has_value());
  expectTalking(*joined->conn, *hosted->conn);
}

TEST_F(hostTest, ofTwoGoodGuestsExactlyOneWins) {
  startHost();
  // One guest runs in the background and one on this thread, so that both are under way together.
  // Which of them wins is left open.
  auto first = std::async(std::launch::async, [&] { return joinPair(token{}, key_, options_); });
  auto second = joinPair(token{}, key_, options_);
  auto other = first.get();
  // Exactly one has a value: the test stops here if both paired or both failed.
  ASSERT_NE(second.has_value(), other.has_value());
  auto& winner = second ? second : other;
  auto& loser = second ? other : second;
  EXPECT_EQ(loser.error().text(), connectError(key_).text());
  // The loser reads the ordinary dial failure, and the underlying reason is kept as its cause.
  EXPECT_NE(loser.error().cause(), nullptr) << loser.error().text();
  auto hosted = hostResult();
  ASSERT_TRUE(hosted.has_value());
  expectTalking(*winner->conn, *hosted->conn);
}

TEST_F(hostTest, cancellingDuringAHandshakeEndsTheWaitAndClosesTheListener) {
  startHost(60s);
  // A guest whose TLS handshake is through and whose secret the host still waits for.
  auto client = plainClient({std::string(protocol1.id)});
  auto tls = tlsConnection::make(dialHost(), client.get(), tlsConnection::side::client);
  ASSERT_TRUE(tls.has_value());
  ASSERT_TRUE((*tls)->Handshake().has_value());
  // At this point the host is blocked reading the secret with a limit of 60 s, so a quick end can
  // come only from the cancellation.
  hostCancel_.cancel();
  auto hosted = hostResult();
  ASSERT_FALSE(hosted.has_value());
  EXPECT_TRUE(is(hosted.error(), errorKind::cancelled)) << hosted.error().text();
  const error e = readFailure(**tls);
  EXPECT_TRUE(is(e, errorKind::eof)) << e.text();
  // A refused dial shows that the listener itself is closed, not just the connections taken from
  // it.
  EXPECT_FALSE(dialTCP(token{}, ipv4{127, 0, 0, 1}, key_.port).has_value());
}

TEST_F(hostTest, refusalsComeBackWithoutWaitingForTheOverallLimit) {
  startHost();
  // Cancelling and collecting the host leaves a port that was open a moment ago and has no
  // listener now.
  hostCancel_.cancel();
  ASSERT_FALSE(hostResult().has_value());  // the listener is closed: every dial is refused
  invitation key = key_;
  key.ips = {ipv4{127, 0, 0, 1}, ipv4{127, 0, 0, 2}, ipv4{127, 0, 0, 3}};
  // The limit of ten minutes is far above the 60 s waited below, so a join that kept retrying
  // refusals would fail the test.
  options_.join = 10min;
  auto joining = std::async(std::launch::async, [&] { return joinPair(token{}, key, options_); });
  ASSERT_EQ(joining.wait_for(60s), std::future_status::ready);
  auto joined = joining.get();
  ASSERT_FALSE(joined.has_value());
  const error& e = joined.error();
  EXPECT_EQ(e.text(), std::string(words::networkJoinFailed) + "127.0.0.1 / 127.0.0.2 / 127.0.0.3");
  // Kept beside the message, not shown: the last refusal as the system reported it, on the
  // address that refused.
  ASSERT_NE(e.cause(), nullptr) << e.text();
  const error& refusal = *e.cause();
  EXPECT_EQ(refusal.kind(), errorKind::os) << refusal.text();
  const std::string port = ":" + std::to_string(key.port);
  // The order in which the three dials are refused is not fixed, so the last refusal may name any
  // of the addresses.
  EXPECT_TRUE(refusal.subject() == "127.0.0.1" + port || refusal.subject() == "127.0.0.2" + port ||
              refusal.subject() == "127.0.0.3" + port)
      << refusal.subject();
  EXPECT_EQ(refusal.text(), refusal.subject() + "：" + systemMessage(refusal.code()));
}

// The guest against a host that turns away its first connections unanswered, or answers and
// then fails the key: only the first kind is dialled again. A host that selects no application
// protocol fails the guest's check of the host as a wrong certificate does, and the user reads
// the same dial failure: the guest cannot tell a host that is not ours from a wrong key.
TEST(joinPair, redialsOnlyAHostThatClosedBeforeAnswering) {
  // What the host does with a connection it does not turn away; the last three make the guest's
  // check or the host's check fail.
  enum class host { pairs, otherSecret, otherCertificate, noProtocol };
  struct row {
    const char* name;
    int turnedAway;  // connections closed before any byte, then the host behaves as `then`
    host then;
    bool pairs;
    int connections;  // that reached the host by the time joinPair returned
  };
  const std::vector<row> rows = {
      {"pairs at once", 0, host::pairs, true, 1},
      {"busy twice, then pairs", 2, host::pairs, true, 3},
      {"wrong secret", 0, host::otherSecret, false, 1},
      {"wrong certificate", 0, host::otherCertificate, false, 1},
      {"no application protocol selected", 0, host::noProtocol, false, 1},
      {"busy, then wrong secret", 1, host::otherSecret, false, 2},
  };
  for (const row& r : rows) {
    pairingOptions options{
        .protocols = spokenProtocolIDs(), .join = 10s, .listenHost = ipv4{127, 0, 0, 1}};
    auto offer = listen(token{}, {ipv4{127, 0, 0, 1}}, connectionMode::modeLAN, options);
    ASSERT_TRUE(offer.has_value()) << offer.error().text();
    invitation key = offer->inv;
    // The host checks against its own copy of the secret, while the guest uses the one in the key.
    // Changing the copy makes a correct guest look wrong to the host.
    auto secret = key.secret;
    if (r.then == host::otherSecret) secret[0] ^= 1;
    // Here the guest's key is changed instead, since the pin is what the guest compares with the
    // certificate it is shown.
    if (r.then == host::otherCertificate) key.pin[0] ^= 1;
    if (r.then == host::noProtocol) {
      // Without a selection callback OpenSSL ignores the protocols a client offers: the handshake
      // goes on and ends with none selected.
      SSL_CTX_set_alpn_select_cb(offer->settings->native(), nullptr, nullptr);
    }
    std::atomic<int> accepted{0};
    // Serves one connection after another until the listener is closed at the end of the round.
    std::jthread hosting([&] {
      while (auto raw = offer->listener->Accept()) {
        // Counted before it is compared: with turnedAway at 2, connections 1 and 2 are closed
        // unanswered and the third is served.
        if (++accepted <= r.turnedAway) {
          (void)(*raw)->Close();
          continue;
        }
        auto tls = checkGuest(*raw, *offer->settings, secret, 10s);
        const std::byte confirm[] = {confirmByte};
        // The confirm byte goes out only if the guest passed the check; otherwise the close below
        // is the whole answer.
        if (tls) (void)(*tls)->Write(confirm);
        (void)(*raw)->Close();
      }
    });
    auto joined = joinPair(token{}, key, options);
    EXPECT_EQ(joined.has_value(), r.pairs) << r.name;
    if (!joined) {
      const error& e = joined.error();
      EXPECT_EQ(e.text(), connectError(key).text()) << r.name;
      // The handshake's failure on the host's address, kept beside the message.
      ASSERT_NE(e.cause(), nullptr) << r.name;
      EXPECT_EQ(e.cause()->subject(), "127.0.0.1:" + std::to_string(key.port)) << r.name;
      // Asked of the outer error, whose text says nothing of a certificate: the mark of the inner
      // failure has to be found through it.
      EXPECT_EQ(is(e, certificateMismatch),
                r.then == host::otherCertificate || r.then == host::noProtocol)
          << e.text();
    }
    // The exact count is the point of the test. A guest that redialled after a wrong secret would
    // bring 2 here instead of 1.
    EXPECT_EQ(accepted.load(), r.connections) << r.name;
    (void)offer->listener->Close();
  }
}

TEST(joinPair, aHostThatAlwaysClosesUnansweredIsDialledUntilTheOverallLimit) {
  auto opened = listenTCP(ipv4{127, 0, 0, 1}, 0);
  ASSERT_TRUE(opened.has_value());
  const listenerPtr turningAway = *opened;
  std::atomic<int> accepted{0};
  // Closes each connection before a byte is sent, which a guest takes for a busy host and not for
  // a refusal of its key.
  std::jthread hosting([&] {
    while (auto raw = turningAway->Accept()) {
      ++accepted;
      (void)(*raw)->Close();
    }
  });
  // No pin or secret is set, because the host hangs up before either could be used.
  invitation key{.mode = connectionMode::modeLAN,
                 .ips = {ipv4{127, 0, 0, 1}},
                 .port = turningAway->Addr().tcp()->port};
  pairingOptions options;
  options.join = 1500ms;
  const auto start = clock::now();
  auto joined = joinPair(token{}, key, options);
  const auto took = clock::now() - start;
  (void)turningAway->Close();
  ASSERT_FALSE(joined.has_value());
  EXPECT_EQ(joined.error().text(), connectError(key).text());
  ASSERT_NE(joined.error().cause(), nullptr);
  EXPECT_EQ(joined.error().cause()->subject(), "127.0.0.1:" + std::to_string(key.port));
  // Not before the limit: this host may become free at any moment, so giving up early would be
  // wrong. The upper bound is generous to allow for a slow machine.
  EXPECT_GE(took, options.join);
  EXPECT_LT(took, options.join + 30s) << "redialling ignores the overall limit";
  // At least two connections show that the guest did dial again rather than just wait.
  EXPECT_GE(accepted.load(), 2);
}

TEST(connectErrorText, namesTheAddressesOfTheKeyInOrder) {
  // A hotspot key gets the general network message, the same one as a LAN key; Ethernet has its
  // own. The addresses keep the key's order and are not sorted.
  invitation lan{.mode = connectionMode::modeHotspot,
                 .ips = {ipv4{192, 168, 1, 20}, ipv4{10, 0, 0, 7}}};
  EXPECT_EQ(connectError(lan).text(),
            std::string(words::networkJoinFailed) + "192.168.1.20 / 10.0.0.7");
  invitation wired{.mode = connectionMode::modeEthernet, .ips = {ipv4{169, 254, 3, 4}}};
  EXPECT_EQ(connectError(wired).text(), std::string(words::ethernetJoinFailed) + "169.254.3.4");
}

TEST(joinPair, failsAtOnceWhenNothingMayBeDialled) {
  const netInterface ownAdapter{.name = "eth0",
                                .up = true,
                                .type = 6,
                                .hardware = true,
                                .addresses = prefixes({"10.213.77.2/24"})};
  struct row {
    const char* name;
    invitation key;
    std::vector<netInterface> table;
    std::string text;
  };
  const std::string wiredText =
      connectError({.mode = connectionMode::modeEthernet, .ips = {ipv4{10, 213, 77, 2}}}).text();
  const std::vector<row> rows = {
      {"no wired address",
       {.mode = connectionMode::modeEthernet, .ips = {ipv4{10, 213, 77, 2}}},
       {},
       wiredText},
      {"own address",
       {.mode = connectionMode::modeEthernet, .ips = {ipv4{10, 213, 77, 2}}},
       {ownAdapter},
       wiredText},
      {"other subnet",
       {.mode = connectionMode::modeEthernet, .ips = {ipv4{10, 213, 78, 9}}},
       {ownAdapter},
       connectError({.mode = connectionMode::modeEthernet, .ips = {ipv4{10, 213, 78, 9}}}).text()},
      {"bluetooth",
       {.mode = connectionMode::modeBluetooth, .ips = {}, .radio = 0x1234, .port = 3},
       {},
       std::string(words::bluetoothJoinFailed)},
  };
  for (const row& r : rows) {
    pairingOptions options;
    // Both limits are ten minutes, so a join that waited for something instead of failing at once
    // would be plain to see.
    options.join = 10min;
    options.ethernetDial = 10min;
    // Replaces the machine's adapters with the row's table, so the result does not depend on where
    // the test runs.
    options.interfaces = [&r] { return r.table; };
    auto joined = joinPair(token{}, r.key, options);
    ASSERT_FALSE(joined.has_value()) << r.name;
    EXPECT_EQ(joined.error().text(), r.text) << r.name;
    // Nothing was dialled, so the message keeps no cause.
    if (r.key.mode == connectionMode::modeEthernet) {
      EXPECT_EQ(joined.error().cause(), nullptr) << r.name;
    }
  }
}

TEST(listen, refusesWhatItCannotOpenAndOpensNothing) {
  auto bluetooth = listen(token{}, {}, connectionMode::modeBluetooth);
  ASSERT_FALSE(bluetooth.has_value());
  EXPECT_EQ(bluetooth.error().text(), words::noBluetoothAdapter);
  // An Ethernet offer needs exactly one address: none and two are both refused, and the single one
  // below is accepted.
  for (const auto& addresses :
       {std::vector<ipv4>{}, std::vector<ipv4>{ipv4{127, 0, 0, 1}, ipv4{127, 0, 0, 2}}}) {
    auto ethernet = listen(token{}, addresses, connectionMode::modeEthernet);
    ASSERT_FALSE(ethernet.has_value());
    EXPECT_EQ(ethernet.error().text(), "请选择一个可用的以太网 IPv4 地址");
  }
  auto ethernet = listen(token{}, {ipv4{127, 0, 0, 1}}, connectionMode::modeEthernet);
  ASSERT_TRUE(ethernet.has_value());
  // The key must carry the port that was really opened, as a guest has no other way to learn it.
  EXPECT_EQ(ethernet->listener->Addr().text(), "127.0.0.1:" + std::to_string(ethernet->inv.port));
  (void)ethernet->listener->Close();
}

// A raw connection that records what the host did with it.
class probeConn final : public connection {
 public:
  explicit probeConn(endpoint remote) : remote_(std::move(remote)) {}
  // Behaves like a peer that stays silent: the call is noted first, so wasRead() is already true
  // while this blocks, and then Close ends the wait with an error.
  result<std::size_t> Read(std::span<std::byte>) override {
    read_ = true;
    closed_.wait();
    return fail(closedError());
  }
  // Reports success and drops the bytes, so the host never fails on a write.
  status Write(std::span<const std::byte>) override { return {}; }
  // Has to release a blocked Read, or the host's thread in it would never finish.
  status Close() override {
    closed_.fire();
    return {};
  }
  endpoint LocalAddr() const override { return {}; }
  endpoint RemoteAddr() const override { return remote_; }
  // Deadlines are accepted and ignored, so a Read ends through Close alone.
  status SetReadDeadline(timePoint) override { return {}; }
  status SetWriteDeadline(timePoint) override { return {}; }
  bool wasRead() const { return read_; }
  bool wasClosed() const { return closed_.fired(); }

 private:
  const endpoint remote_;
  // Atomic because the test polls it while a thread of the host sets it.
  std::atomic<bool> read_{false};
  signal closed_;
};

class probeListener final : public listener {
 public:
  explicit probeListener(std::vector<std::shared_ptr<probeConn>> queue)
      : queue_(std::move(queue)) {}
  // Hands out the prepared connections in order, then blocks like a listener nobody dials until
  // Close. next_ has no lock, so one thread at a time may call this.
  result<connPtr> Accept() override {
    if (next_ < queue_.size()) return queue_[next_++];
    closed_.wait();
    return fail(closedError());
  }
  status Close() override {
    closed_.fire();
    return {};
  }
  endpoint Addr() const override { return {}; }

 private:
  std::vector<std::shared_ptr<probeConn>> queue_;
  std::size_t next_ = 0;
  signal closed_;
};

TEST(acceptPair, dropsPeersOutsideTheLocalNetworkBeforeAnyTraffic) {
  struct row {
    endpoint peer;
    bool admitted;
  };
  const std::vector<row> rows = {
      {tcpAddress{ipv4{8, 8, 8, 8}, 1}, false},    {tcpAddress{ipv4{172, 32, 0, 1}, 1}, false},
      {tcpAddress{ipv4{192, 168, 1, 5}, 1}, true}, {tcpAddress{ipv4{10, 0, 0, 7}, 1}, true},
      {tcpAddress{ipv4{172, 16, 0, 1}, 1}, true},  {btAddress{0x0011223344AAull, 3}, true},
  };
  std::vector<std::shared_ptr<probeConn>> probes;
  for (const row& r : rows) probes.push_back(std::make_shared<probeConn>(r.peer));
  invitation inv;
  // Fills in the pin and secret of inv and returns the TLS settings that belong to them.
  auto settings = pairIdentity(inv, spokenProtocolIDs());
  ASSERT_TRUE(settings.has_value());
  auto cancel = canceller::derive(token{});
  auto accepting = std::async(std::launch::async, [&] {
    return acceptPair(cancel.tok(), {std::make_shared<probeListener>(probes), *settings, inv});
  });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].admitted) {
      // A read shows that the host began the handshake with this peer. The others are closed
      // instead.
      EXPECT_TRUE(eventually([&] { return probes[i]->wasRead(); })) << rows[i].peer.text();
    } else {
      EXPECT_TRUE(eventually([&] { return probes[i]->wasClosed(); })) << rows[i].peer.text();
    }
  }
  cancel.cancel();
  EXPECT_TRUE(is(accepting.get().error(), errorKind::cancelled));
  // Looked at again after acceptPair has returned: a refused peer was never read from, and the
  // admitted ones have been closed as well.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(probes[i]->wasRead(), rows[i].admitted) << rows[i].peer.text();
    EXPECT_TRUE(probes[i]->wasClosed()) << rows[i].peer.text();
  }
}

TEST_F(hostTest, bothOfOurSidesSpeakProtocol2) {
  startHost();
  auto joined = joinPair(token{}, key_, options_);
  ASSERT_TRUE(joined.has_value()) << joined.error().text();
  auto hosted = hostResult();
  ASSERT_TRUE(hosted.has_value()) << hosted.error().text();
  // Both sides offer the full list they speak, so the outcome shows which protocol is preferred.
  EXPECT_EQ(joined->protocol, protocol2.id);
  EXPECT_EQ(hosted->protocol, protocol2.id);
}

// Pairing negotiates the identifiers its options name and knows nothing of what they mean: the
// host's order decides among those the guest offered, and both ends hand over the one chosen.
TEST_F(hostTest, negotiatesTheIdentifiersItsOptionsName) {
  // The host's first choice, test/b, is not offered by the guest, so test/a is taken as the one
  // they share. Set before startHost because the host's settings are made there.
  options_.protocols = {"test/b", "test/a"};
  startHost();
  pairingOptions guest = options_;
  guest.protocols = {"test/a", "test/c"};
  auto joined = joinPair(token{}, key_, guest);
  ASSERT_TRUE(joined.has_value()) << joined.error().text();
  auto hosted = hostResult();
  ASSERT_TRUE(hosted.has_value()) << hosted.error().text();
  EXPECT_EQ(joined->protocol, "test/a");
  EXPECT_EQ(hosted->protocol, "test/a");
  expectTalking(*joined->conn, *hosted->conn);
}

// The host half over a local pair against a plain OpenSSL client offering `offered`: the host
// takes the first of its own list that the guest offered, whatever the guest's order.
TEST(checkGuest, choosesTheFirstOfItsOwnProtocolsThatTheGuestOffered) {
  // A mismatch is found after a completed handshake, while refusedInHandshake means that TLS
  // itself failed and the two must not be confused.
  enum class outcome { v1, v2, mismatch, refusedInHandshake };
  struct row {
    std::vector<std::string> offered;
    outcome expected;
  };
  const std::string v1(protocol1.id), v2(protocol2.id);
  // A guest that offers nothing gets through the handshake and is refused afterwards. One that
  // offers only unknown names fails during it, and the capitals show that names are compared byte
  // for byte.
  const std::vector<row> rows = {
      {{v1}, outcome::v1},  // a peer built to protocol 1 falls back to it
      {{v2}, outcome::v2},
      {{v2, v1}, outcome::v2},
      {{v1, v2}, outcome::v2},
      {{}, outcome::mismatch},
      {{"sail-courier-lan/3"}, outcome::refusedInHandshake},
      {{"SAIL-COURIER-LAN/2"}, outcome::refusedInHandshake},
  };
  invitation inv;
  auto settings = pairIdentity(inv, spokenProtocolIDs());
  ASSERT_TRUE(settings.has_value());
  for (const row& r : rows) {
    const std::string name = r.offered.empty() ? "none" : r.offered.front();
    auto raw = socketPair();
    ASSERT_TRUE(raw.has_value());
    // The connection is copied into the lambda, while settings and inv are shared by reference;
    // checking.get() below ends the task before the round does.
    auto checking = std::async(std::launch::async, [&, host = raw->second] {
      return checkGuest(host, **settings, inv.secret, 10s);
    });
    auto client = plainClient(r.offered);
    auto tls = tlsConnection::make(raw->first, client.get(), tlsConnection::side::client);
    ASSERT_TRUE(tls.has_value());
    // The secret is sent only after a completed handshake; in the refused rows there is no channel
    // to send it over.
    if ((*tls)->Handshake()) (void)(*tls)->Write(std::as_bytes(std::span(inv.secret)));
    auto checked = checking.get();
    switch (r.expected) {
      case outcome::v1:
      case outcome::v2:
        ASSERT_TRUE(checked.has_value()) << name << ": " << checked.error().text();
        EXPECT_EQ(pairedOver(*checked).protocol, r.expected == outcome::v1 ? v1 : v2) << name;
        // Both ends must name the same protocol, otherwise they would go on to speak different
        // ones.
        EXPECT_EQ((*tls)->alpn(), (*checked)->alpn()) << name;
        break;
      case outcome::mismatch:
        ASSERT_FALSE(checked.has_value()) << name;
        EXPECT_TRUE(is(checked.error(), protocolMismatch)) << name;
        break;
      case outcome::refusedInHandshake:
        ASSERT_FALSE(checked.has_value()) << name;
        EXPECT_FALSE(is(checked.error(), protocolMismatch)) << name;
        break;
    }
  }
}

// A host that offers exactly one identifier, as a protocol-1 peer does.
int selectOnly(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
               unsigned int inlen, void* arg) {
  // OpenSSL passes back the pointer given at registration, so that string has to live as long as
  // handshakes are made with the context.
  const auto* wanted = static_cast<const std::string*>(arg);
  // The offer is a row of names, each with its length in one byte before it. A six-byte name such
  // as test/a moves i on by 7.
  for (unsigned int i = 0; i < inlen; i += 1 + in[i]) {
    // The end of the entry is checked before its bytes are read, so a length that points past the
    // buffer is not followed. The result points into the offer itself, and nothing is copied.
    if (i + 1 + in[i] <= inlen &&
        std::string_view(reinterpret_cast<const char*>(in + i + 1), in[i]) == *wanted) {
      *out = in + i + 1;
      *outlen = in[i];
      return SSL_TLSEXT_ERR_OK;
    }
  }
  // The fatal alert makes the handshake fail; declining without an alert would let it go on with
  // no protocol.
  return SSL_TLSEXT_ERR_ALERT_FATAL;
}

// Our guest against a host that offers one identifier only: protocol 1 and protocol 2 alone
// both pair, with the session protocol the host chose. A guest offering only protocol 2 against
// a protocol-1 host has nothing in common with it and fails in the handshake.
TEST(authenticateHost, pairsWithAHostOfEitherProtocolAlone) {
  for (const std::string& only : {std::string(protocol1.id), std::string(protocol2.id)}) {
    auto id = makeCertificate();
    ASSERT_TRUE(id.has_value());
    invitation inv;
    // The guest trusts a host by this pin alone, so the key has to carry that of the certificate
    // made here.
    inv.pin = id->pin;
    auto server = rogueServer(*id, 0);
    // The callback takes a pointer that is not const, hence the cast; selectOnly only reads the
    // string.
    SSL_CTX_set_alpn_select_cb(server.get(), selectOnly, const_cast<std::string*>(&only));
    auto raw = socketPair();
    ASSERT_TRUE(raw.has_value());
    auto host = std::async(std::launch::async, [&, conn = raw->second]() -> tlsPtr {
      auto tls = tlsConnection::make(conn, server.get(), tlsConnection::side::server);
      std::array<std::byte, secretSize> secret{};
      // The secret is read in full and not compared, since this test is about the protocol. A
      // failure at any step gives null, which the assertion below reports.
      if (!tls || !(*tls)->Handshake() || !readFull(**tls, secret)) return nullptr;
      const std::byte confirm[] = {confirmByte};
      return (*tls)->Write(confirm) ? *tls : nullptr;
    });
    // The guest offers every protocol it speaks, and the host's single choice decides.
    auto paired = authenticateHost(token{}, raw->first, inv, spokenProtocolIDs());
    const tlsPtr hosted = host.get();
    ASSERT_TRUE(paired.has_value()) << only << ": " << paired.error().text();
    ASSERT_NE(hosted, nullptr) << only;
    EXPECT_EQ(pairedOver(*paired).protocol, only);
  }

  // The other half: the guest offers protocol 2 alone, the host would take protocol 1 alone, so
  // neither end may come out of the handshake with a connection.
  auto id = makeCertificate();
  ASSERT_TRUE(id.has_value());
  auto server = rogueServer(*id, 0);
  const std::string only(protocol1.id);
  SSL_CTX_set_alpn_select_cb(server.get(), selectOnly, const_cast<std::string*>(&only));
  auto client = plainClient({std::string(protocol2.id)});
  auto raw = socketPair();
  ASSERT_TRUE(raw.has_value());
  auto [c, s] = handshakePair(*raw, client.get(), server.get());
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(s, nullptr);
}

// The guest half against hosts that misbehave after (or during) the handshake.
TEST(authenticateHost, refusesHostsThatDoNotProveTheKey) {
  // What the host sends once it has the secret: a wrong byte for byte00, nothing for the other two
  // before it closes.
  enum class answer { none, byte00, hangUp };
  struct row {
    const char* name;
    int extraCertificates;
    bool negotiatesProtocol;
    answer reply;
    std::function<bool(const error&)> expected;
  };
  // The first host shows one certificate too many, although the pin in the key is that of its own.
  // The first two rows fail the guest's check of the host; the last two fail while it waits for
  // the confirm byte.
  const std::vector<row> rows = {
      {"chain of two", 1, true, answer::none,
       [](const error& e) { return is(e, certificateMismatch); }},
      {"no application protocol", 0, false, answer::none,
       [](const error& e) { return is(e, certificateMismatch); }},
      {"confirm byte 0x00", 0, true, answer::byte00,
       [](const error& e) { return is(e, notConfirmed); }},
      {"no confirm byte", 0, true, answer::hangUp,
       [](const error& e) { return is(e, errorKind::eof); }},
  };
  for (const row& r : rows) {
    auto id = makeCertificate();
    ASSERT_TRUE(id.has_value());
    invitation inv;
    inv.pin = id->pin;
    auto server = rogueServer(*id, r.extraCertificates);
    // Takes away the protocol selection for the one row that needs a host without it.
    if (!r.negotiatesProtocol) SSL_CTX_set_alpn_select_cb(server.get(), nullptr, nullptr);
    auto raw = socketPair();
    ASSERT_TRUE(raw.has_value());
    auto host = std::async(std::launch::async, [&, conn = raw->second] {
      auto tls = tlsConnection::make(conn, server.get(), tlsConnection::side::server);
      // If the guest breaks off during the handshake, or before it sends its secret, the host has
      // nothing more to do and returns quietly.
      if (!tls || !(*tls)->Handshake()) return;
      std::array<std::byte, secretSize> secret{};
      if (!readFull(**tls, secret)) return;
      const std::byte zero[] = {std::byte{0}};
      if (r.reply == answer::byte00) (void)(*tls)->Write(zero);
      (void)(*tls)->Close();
    });
    auto paired = authenticateHost(token{}, raw->first, inv, spokenProtocolIDs());
    // The host's task is finished before the checks, since it uses variables of this round by
    // reference.
    host.get();
    ASSERT_FALSE(paired.has_value()) << r.name;
    EXPECT_TRUE(r.expected(paired.error())) << r.name << ": " << paired.error().text();
    // After a failure the guest's own raw connection is closed, so the caller has nothing left to
    // clean up.
    EXPECT_TRUE(is(readFailure(*raw->first), errorKind::closed)) << r.name;
  }
}

TEST(authenticateHost, cancellingAbortsTheHandshake) {
  auto raw = socketPair();
  ASSERT_TRUE(raw.has_value());
  auto cancel = canceller::derive(token{});
  invitation inv;
  auto joining = std::async(std::launch::async, [&] {
    return authenticateHost(cancel.tok(), raw->first, inv, spokenProtocolIDs());
  });
  std::byte hello[1];
  // Waiting for the first byte makes sure that the cancel arrives in the middle of the handshake
  // and not before it. This end never answers, so nothing but the cancel can end the call.
  ASSERT_TRUE(raw->second->Read(hello).has_value());  // the ClientHello has started
  cancel.cancel();
  auto paired = joining.get();
  ASSERT_FALSE(paired.has_value());
  EXPECT_TRUE(is(paired.error(), errorKind::cancelled)) << paired.error().text();
}

TEST(identity, certificateHoldsExactlyTheRequestedFields) {
  auto id = makeCertificate();
  ASSERT_TRUE(id.has_value());
  pinBytes digest{};
  // The pin is the SHA-256 of the complete DER encoding, computed here independently of the code
  // under test.
  SHA256(id->certificate.der.data(), id->certificate.der.size(), digest.data());
  EXPECT_EQ(id->pin, digest);

  // d2i_X509 moves the pointer it is given past what it has read, so it gets this separate one.
  const unsigned char* p = id->certificate.der.data();
  std::unique_ptr<X509, decltype(&X509_free)> x(
      d2i_X509(nullptr, &p, static_cast<long>(id->certificate.der.size())), X509_free);
  ASSERT_TRUE(x);
  EXPECT_EQ(X509_get_version(x.get()), X509_VERSION_3);
  // Serial number 1 and empty subject and issuer names: the certificate tells nothing about the
  // machine or its user.
  EXPECT_EQ(ASN1_INTEGER_get(X509_get0_serialNumber(x.get())), 1);
  EXPECT_EQ(X509_NAME_entry_count(X509_get_subject_name(x.get())), 0);
  EXPECT_EQ(X509_NAME_entry_count(X509_get_issuer_name(x.get())), 0);
  EXPECT_EQ(X509_get_signature_nid(x.get()), NID_ecdsa_with_SHA256);
  // Borrowed from the certificate and valid as long as x; it must not be freed here.
  EVP_PKEY* key = X509_get0_pubkey(x.get());
  char group[32] = {};
  ASSERT_EQ(EVP_PKEY_get_group_name(key, group, sizeof group, nullptr), 1);
  EXPECT_STREQ(group, "prime256v1");
  // Verified with the key it contains, which holds only for a self-signed certificate.
  EXPECT_EQ(X509_verify(x.get(), key), 1) << "self-signed";

  int days = 0;
  int seconds = 0;
  // A null start time means now. The difference is about -3600 s, so validity began an hour ago
  // and a guest whose clock is somewhat slow still finds it valid; 60 s are allowed for the test's
  // own time.
  ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notBefore(x.get())), 1);
  EXPECT_EQ(days, 0);
  EXPECT_NEAR(seconds, -3600, 60);
  ASSERT_EQ(
      ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(x.get()), X509_get0_notAfter(x.get())),
      1);
  // The start lies an hour before now and the end a calendar year after it, so the span is 365
  // days, or 366 across a leap day, and one hour.
  EXPECT_TRUE(days == 365 || days == 366) << days;
  EXPECT_EQ(seconds, 3600);

  // Exactly two extensions, so together with the checks below nothing besides key usage and
  // extended key usage can be present.
  EXPECT_EQ(X509_get_ext_count(x.get()), 2);
  EXPECT_EQ(X509_get_key_usage(x.get()), static_cast<std::uint32_t>(KU_DIGITAL_SIGNATURE));
  EXPECT_EQ(X509_get_extended_key_usage(x.get()), static_cast<std::uint32_t>(XKU_SSL_SERVER));
  // Starting from -1 searches from the first extension; the result is an index, and a negative one
  // means that it was not found.
  const int ku = X509_get_ext_by_NID(x.get(), NID_key_usage, -1);
  ASSERT_GE(ku, 0);
  EXPECT_EQ(X509_EXTENSION_get_critical(X509_get_ext(x.get(), ku)), 1);
  EXPECT_GE(X509_get_ext_by_NID(x.get(), NID_ext_key_usage, -1), 0);
}

TEST(identity, everyKeyGetsItsOwnCertificateAndSecret) {
  invitation a;
  invitation b;
  ASSERT_TRUE(pairIdentity(a, spokenProtocolIDs()).has_value());
  ASSERT_TRUE(pairIdentity(b, spokenProtocolIDs()).has_value());
  // Two calls in a row must not share a pin or secret, or one key would open the door of another
  // host.
  EXPECT_NE(a.pin, b.pin);
  EXPECT_NE(a.secret, b.secret);
  EXPECT_NE(a.secret, decltype(a.secret){});
}

TEST(identity, validityEndsOnTheSameDateNextYear) {
  using namespace std::chrono;
  struct row {
    sys_days from;
    sys_days to;
  };
  // 29 February has no match in 2029 and falls back to the 28th instead of running into March. The
  // last row goes into a leap year and must keep the 28th, not move to the last day of the month.
  const std::vector<row> rows = {
      {sys_days{2026y / December / 15}, sys_days{2027y / December / 15}},
      {sys_days{2028y / February / 29}, sys_days{2029y / February / 28}},
      {sys_days{2027y / February / 28}, sys_days{2028y / February / 28}},
  };
  for (const row& r : rows) {
    // The odd time of day must come through unchanged, which shows that the date alone is moved.
    const auto at = r.from + 13h + 5min + 7s;
    EXPECT_EQ(oneYearAfter(at), system_clock::to_time_t(r.to + 13h + 5min + 7s));
  }
}

}  // namespace
}  // namespace sail::testing
