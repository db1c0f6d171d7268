/*
 * Runs one set of behaviour checks against whatever connection or listener the test parameter
 * makes, so that different transports can be held to the same rules. The connection cases take two
 * joined ends, put blocking calls on std::async threads and act on the same connection from the
 * test's thread: they close it, move a deadline or feed the peer. A short wait that must time out
 * shows that a call is still pending, and a longer one bounds how soon it must end. The listener
 * cases do the same with Accept. The two helpers at the end have external linkage, so other tests
 * can use them as well.
 */
#include "tests/conformance.h"

#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/cancel.h"
#include "net/tcp.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

std::vector<std::byte> pattern(std::size_t size) {
  std::vector<std::byte> out(size);
  // The first term alone repeats every 256 bytes; the second moves it on by one every 251, so
  // displaced blocks show up. Byte 0 is 0, while byte 256 is 1792 + 1 = 1793, which is 1 modulo
  // 256. The whole pattern repeats after 251 * 256 = 64256 bytes, which is not a multiple of a
  // power-of-two block such as 64 KiB.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::byte>(i * 7 + i / 251);
  return out;
}

// Writes 1 MiB blocks until a write fails (the peer never reads); bounded at 256 MiB.
status writeUntilFailure(connection& c) {
  std::vector<std::byte> block(1024 * 1024);
  // A fresh status counts as success, which lets the loop start. Success is returned only if all
  // 256 blocks were accepted, and the callers treat that as a failed test.
  status r;
  for (int i = 0; i < 256 && r; ++i) r = c.Write(block);
  return r;
}

TEST_P(connectionConformance, carriesBytesBothWaysAtOnce) {
  auto [a, b] = GetParam().make();
  const std::vector<std::byte> big = pattern(3 * 1024 * 1024);
  auto aToB = std::async(std::launch::async, [&, a = a] { return a->Write(big); });
  auto bToA = std::async(std::launch::async, [&, b = b] { return b->Write(big); });
  std::vector<std::byte> atB(big.size());
  std::vector<std::byte> atA(big.size());
  auto readA = std::async(std::launch::async, [&, a = a] { return readFull(*a, atA); });
  // Both directions are read before either write is joined: a write larger than the transport's
  // buffers cannot finish until its peer reads.
  ASSERT_TRUE(readFull(*b, atB).has_value());
  ASSERT_TRUE(readA.get().has_value());
  ASSERT_TRUE(aToB.get().has_value());
  ASSERT_TRUE(bToA.get().has_value());
  EXPECT_EQ(atB, big);
  EXPECT_EQ(atA, big);
}

TEST_P(connectionConformance, peerCloseIsEndOfStreamAndOwnCloseIsClosed) {
  auto [a, b] = GetParam().make();
  ASSERT_TRUE(a->Write(asBytes("tail")).has_value());
  ASSERT_TRUE(a->Close().has_value());
  // Bytes written before the Close must still arrive; the end of the stream is reported only after
  // them.
  EXPECT_EQ(readString(*b, 4), "tail");
  std::byte one[1];
  auto r = b->Read(one);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(is(r.error(), errorKind::eof)) << r.error().text();

  auto again = a->Close();
  if (GetParam().secondCloseFails) {
    ASSERT_FALSE(again.has_value());
    EXPECT_TRUE(is(again.error(), errorKind::closed));
  } else {
    EXPECT_TRUE(again.has_value()) << again.error().text();
  }
  // The closing side gets closed, not eof, so a caller can tell its own Close from the peer's.
  auto afterClose = a->Read(one);
  ASSERT_FALSE(afterClose.has_value());
  EXPECT_TRUE(is(afterClose.error(), errorKind::closed)) << afterClose.error().text();
  EXPECT_TRUE(is(a->Write(asBytes("x")).error(), errorKind::closed));
}

TEST_P(connectionConformance, readFullTellsEndFromUnexpectedEnd) {
  auto [a, b] = GetParam().make();
  ASSERT_TRUE(a->Write(asBytes("ab")).has_value());
  ASSERT_TRUE(a->Close().has_value());
  std::byte four[4];
  // Two of the four bytes arrive before the end, hence unexpectedEof. The next call starts with
  // nothing left to read and gets a plain eof.
  auto cut = readFull(*b, four);
  ASSERT_FALSE(cut.has_value());
  EXPECT_TRUE(is(cut.error(), errorKind::unexpectedEof)) << cut.error().text();
  auto end = readFull(*b, four);
  ASSERT_FALSE(end.has_value());
  EXPECT_TRUE(is(end.error(), errorKind::eof)) << end.error().text();
}

TEST_P(connectionConformance, closeFromAnotherThreadEndsBlockedRead) {
  auto [a, b] = GetParam().make();
  auto reading = std::async(std::launch::async, [a = a] {
    std::byte one[1];
    return a->Read(one);
  });
  // Still pending after 50 ms, so the Close below is meant to meet a read that is already waiting.
  EXPECT_EQ(reading.wait_for(50ms), std::future_status::timeout);
  (void)a->Close();
  ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
  auto r = reading.get();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(is(r.error(), errorKind::closed)) << r.error().text();
}

TEST_P(connectionConformance, pastDeadlineFailsUntilCleared) {
  auto [a, b] = GetParam().make();
  ASSERT_TRUE(a->SetReadDeadline(clock::now() - 1s).has_value());
  std::byte one[1];
  auto r = a->Read(one);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(is(r.error(), errorKind::timeout));
  EXPECT_TRUE(r.error().timeout());
  EXPECT_EQ(r.error().text(), "i/o timeout");
  // A deadline stays in force until it is replaced. The timeout must not have damaged the
  // connection either, since the same end reads "z" next.
  ASSERT_TRUE(a->SetReadDeadline(noDeadline).has_value());
  ASSERT_TRUE(b->Write(asBytes("z")).has_value());
  EXPECT_EQ(readString(*a, 1), "z");
}

TEST_P(connectionConformance, deadlineMovedWhileReadWaitsTakesEffect) {
  auto [a, b] = GetParam().make();
  ASSERT_TRUE(a->SetReadDeadline(clock::now() + 1h).has_value());
  auto reading = std::async(std::launch::async, [a = a] {
    std::byte one[1];
    return a->Read(one);
  });
  EXPECT_EQ(reading.wait_for(50ms), std::future_status::timeout);
  // The waiting read has to notice the new deadline. One that looked at the deadline only on entry
  // would sleep for the hour, and the five-second check would fail.
  ASSERT_TRUE(a->SetReadDeadline(clock::now() + 20ms).has_value());
  ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
  auto r = reading.get();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().timeout()) << r.error().text();
}

TEST_P(connectionConformance, writeDeadlineEndsAWriteThePeerNeverReads) {
  auto [a, b] = GetParam().make();
  ASSERT_TRUE(a->SetWriteDeadline(clock::now() + 200ms).has_value());
  // The first blocks may succeed by filling buffers; once those are full a write blocks, and the
  // deadline has to end it.
  const status r = writeUntilFailure(*a);
  ASSERT_FALSE(r.has_value()) << "256 MiB were buffered without a reader";
  EXPECT_TRUE(r.error().timeout()) << r.error().text();
}

TEST_P(connectionConformance, closeEndsBlockedWrite) {
  auto [a, b] = GetParam().make();
  auto writing = std::async(std::launch::async, [a = a] { return writeUntilFailure(*a); });
  EXPECT_EQ(writing.wait_for(100ms), std::future_status::timeout);
  (void)a->Close();
  ASSERT_EQ(writing.wait_for(5s), std::future_status::ready);
  auto r = writing.get();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(is(r.error(), errorKind::closed)) << r.error().text();
}

TEST_P(connectionConformance, pingPongKeepsEveryTurn) {
  auto [a, b] = GetParam().make();
  constexpr std::uint32_t turns = 300;
  // Each side answers the number it reads with the next one; a lost wake-up stalls the exchange.
  auto answering = std::async(std::launch::async, [b = b] {
    for (std::uint32_t i = 0; i < turns; ++i) {
      std::uint32_t n = 0;
      if (!readFull(*b, std::as_writable_bytes(std::span(&n, 1)))) return false;
      ++n;
      if (!b->Write(std::as_bytes(std::span(&n, 1)))) return false;
    }
    return true;
  });
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < turns; ++i) {
    ASSERT_TRUE(a->Write(std::as_bytes(std::span(&n, 1))).has_value()) << "turn " << i;
    ASSERT_TRUE(readFull(*a, std::as_writable_bytes(std::span(&n, 1))).has_value()) << "turn " << i;
    // Turn 0 sends 0 and gets 1; the increment below makes it 2, so turn 1 sends 2 and gets 3. The
    // value is therefore 2 * i on sending and 2 * i + 1 on return, and a repeated or skipped
    // answer breaks the equation.
    ASSERT_EQ(n, 2 * i + 1);
    ++n;
  }
  EXPECT_TRUE(answering.get());
}

TEST_P(connectionConformance, readDeadlineLeavesAWriteAlone) {
  auto [a, b] = GetParam().make();
  const std::vector<std::byte> big = pattern(2 * 1024 * 1024);
  ASSERT_TRUE(a->SetReadDeadline(clock::now() + 50ms).has_value());
  auto writing = std::async(std::launch::async, [&, a = a] { return a->Write(big); });
  std::byte one[1];
  auto r = a->Read(one);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().timeout()) << r.error().text();
  // A passed read deadline does not reach the write in progress nor a later one.
  std::vector<std::byte> got(big.size());
  // Nothing was read from b until the read on a had timed out, so a write too large for the
  // buffers is still in progress past that deadline.
  ASSERT_TRUE(readFull(*b, got).has_value());
  EXPECT_EQ(got, big);
  ASSERT_TRUE(writing.get().has_value());
  ASSERT_TRUE(a->Write(asBytes("after")).has_value());
  EXPECT_EQ(readString(*b, 5), "after");
}

TEST_P(connectionConformance, writeDeadlineLeavesAReadAlone) {
  auto [a, b] = GetParam().make();
  auto reading = std::async(std::launch::async, [a = a] { return readString(*a, 4); });
  ASSERT_TRUE(a->SetWriteDeadline(clock::now() + 100ms).has_value());
  const status written = writeUntilFailure(*a);
  ASSERT_FALSE(written.has_value()) << "256 MiB were buffered without a reader";
  EXPECT_TRUE(written.error().timeout()) << written.error().text();
  EXPECT_EQ(reading.wait_for(0s), std::future_status::timeout) << "the read ended with the write";
  // This direction is still free: the unread blocks that stalled the writer all travel from a to
  // b.
  ASSERT_TRUE(b->Write(asBytes("pong")).has_value());
  ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(reading.get(), "pong");
}

TEST_P(connectionConformance, everyMethodMayRunOnSeveralThreadsAtOnce) {
  auto [a, b] = GetParam().make();
  const std::vector<std::byte> big = pattern(1024 * 1024);
  std::atomic<bool> stop{false};
  std::vector<std::jthread> busy;
  for (const connPtr& c : {a, b}) {
    // The thread needs its own copy of c, because the list the loop runs over is gone while the
    // threads still work. The deadlines set are an hour away or none, so they cannot time out the
    // transfers below.
    busy.emplace_back([c, &stop] {
      for (int i = 0; i < 20000 && !stop; ++i) {
        (void)c->SetReadDeadline(clock::now() + 1h);
        (void)c->SetWriteDeadline(clock::now() + 1h);
        (void)c->SetDeadline(noDeadline);
      }
    });
    // The addresses are captured before the thread starts and serve as the reference; they must
    // stay the same even while the connection is being closed.
    busy.emplace_back([c, &stop, local = c->LocalAddr(), remote = c->RemoteAddr()] {
      for (int i = 0; i < 20000 && !stop; ++i) {
        EXPECT_EQ(c->LocalAddr(), local);
        EXPECT_EQ(c->RemoteAddr(), remote);
      }
    });
  }
  // Both directions carry data while the deadlines move and the addresses are read.
  auto aToB = std::async(std::launch::async, [&, a = a] { return a->Write(big); });
  auto bToA = std::async(std::launch::async, [&, b = b] { return b->Write(big); });
  std::vector<std::byte> atA(big.size());
  std::vector<std::byte> atB(big.size());
  auto readA = std::async(std::launch::async, [&, a = a] { return readFull(*a, atA); });
  ASSERT_TRUE(readFull(*b, atB).has_value());
  ASSERT_TRUE(readA.get().has_value());
  ASSERT_TRUE(aToB.get().has_value());
  ASSERT_TRUE(bToA.get().has_value());
  EXPECT_EQ(atA, big);
  EXPECT_EQ(atB, big);

  // Two closes race with a pending read and write: one close wins where a second Close fails,
  // both succeed where it does not; every call ends closed.
  auto reading = std::async(std::launch::async, [a = a] {
    std::byte one[1];
    return a->Read(one);
  });
  auto writing = std::async(std::launch::async, [a = a] { return writeUntilFailure(*a); });
  std::atomic<int> won{0};
  {
    // Both threads are joined at the end of this block, so the count is final when it is compared
    // below.
    std::jthread first([a = a, &won] { won += a->Close().has_value() ? 1 : 0; });
    std::jthread second([a = a, &won] { won += a->Close().has_value() ? 1 : 0; });
  }
  // Set after the closes, so that the deadline and address loops can overlap with them too.
  stop = true;
  EXPECT_EQ(won, GetParam().secondCloseFails ? 1 : 2);
  ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
  ASSERT_EQ(writing.wait_for(5s), std::future_status::ready);
  auto r = reading.get();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(is(r.error(), errorKind::closed)) << r.error().text();
  auto w = writing.get();
  ASSERT_FALSE(w.has_value());
  EXPECT_TRUE(is(w.error(), errorKind::closed)) << w.error().text();
}

// Programs that test only connections link this suite too.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(listenerConformance);

TEST_P(listenerConformance, acceptsConnectionsThatOutliveIt) {
  const listenerPtr l = GetParam().listen();
  ASSERT_NE(l, nullptr);
  const endpoint addr = l->Addr();
  std::vector<std::pair<connPtr, connPtr>> pairs;
  for (int i = 0; i < 3; ++i) {
    // Accept runs on its own thread so that a dial which completes only once it is accepted cannot
    // block the test.
    auto accepting = std::async(std::launch::async, [l] { return l->Accept(); });
    connPtr dialled = GetParam().dial(*l);
    ASSERT_NE(dialled, nullptr);
    auto accepted = accepting.get();
    ASSERT_TRUE(accepted.has_value()) << accepted.error().text();
    EXPECT_EQ((*accepted)->LocalAddr(), addr);
    EXPECT_EQ((*accepted)->RemoteAddr(), dialled->LocalAddr());
    pairs.emplace_back(dialled, *accepted);
  }
  EXPECT_TRUE(l->Close().has_value());
  EXPECT_EQ(l->Addr(), addr);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // Each pair gets its own word, "conn0" to "conn2", so connections matched with the wrong
    // partner are noticed.
    const std::string word = "conn" + std::to_string(i);
    ASSERT_TRUE(pairs[i].first->Write(asBytes(word)).has_value());
    EXPECT_EQ(readString(*pairs[i].second, word.size()), word);
  }
}

TEST_P(listenerConformance, closeEndsAWaitingAcceptAndLaterOnes) {
  const listenerPtr l = GetParam().listen();
  ASSERT_NE(l, nullptr);
  auto accepting = std::async(std::launch::async, [l] { return l->Accept(); });
  EXPECT_EQ(accepting.wait_for(50ms), std::future_status::timeout);
  // Unlike a connection, whose maker may declare that a second Close fails, a listener must report
  // success to both callers.
  std::atomic<int> closed{0};
  {
    std::jthread first([l, &closed] { closed += l->Close().has_value() ? 1 : 0; });
    std::jthread second([l, &closed] { closed += l->Close().has_value() ? 1 : 0; });
  }
  EXPECT_EQ(closed, 2) << "closing twice is harmless";
  ASSERT_EQ(accepting.wait_for(5s), std::future_status::ready);
  auto r = accepting.get();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(is(r.error(), errorKind::closed)) << r.error().text();
  // An Accept that starts after the Close must fail as well, not wait for a connection.
  auto later = l->Accept();
  ASSERT_FALSE(later.has_value());
  EXPECT_TRUE(is(later.error(), errorKind::closed)) << later.error().text();
}

}  // namespace
std::string readString(connection& c, std::size_t n) {
  // Sized in advance because readFull fills the span it is given. After a failed read the string
  // still has n characters, with NUL where nothing arrived.
  std::string s(n, '\0');
  auto r = readFull(c, std::as_writable_bytes(std::span<char>(s.data(), s.size())));
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
  return s;
}

std::pair<connPtr, connPtr> loopbackTcpPair() {
  auto l = listenTCP(ipv4{127, 0, 0, 1});
  EXPECT_TRUE(l.has_value());
  // Accept waits on another thread while this one dials. The listener is given no port, so the
  // dial takes it from the listener's address.
  auto accepted = std::async(std::launch::async, [l = *l] { return l->Accept(); });
  auto dialled = dialTCP(token{}, ipv4{127, 0, 0, 1}, (*l)->Addr().tcp()->port);
  EXPECT_TRUE(dialled.has_value());
  auto a = accepted.get();
  EXPECT_TRUE(a.has_value());
  (void)(*l)->Close();
  return {*dialled, *a};
}

}  // namespace sail::testing
