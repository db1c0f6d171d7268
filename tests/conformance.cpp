#include "tests/conformance.h"

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/cancel.h"
#include "net/tcp.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

TEST_P(connectionConformance, carriesBytesBothWaysAtOnce) {
  auto [a, b] = GetParam().make();
  std::vector<std::byte> big(3 * 1024 * 1024);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::byte>(i * 7 + i / 251);
  auto aToB = std::async(std::launch::async, [&, a = a] { return a->Write(big); });
  auto bToA = std::async(std::launch::async, [&, b = b] { return b->Write(big); });
  std::vector<std::byte> atB(big.size());
  std::vector<std::byte> atA(big.size());
  auto readA = std::async(std::launch::async, [&, a = a] { return readFull(*a, atA); });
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
  EXPECT_EQ(readString(*b, 4), "tail");
  std::byte one[1];
  auto r = b->Read(one);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(is(r.error(), errorKind::eof)) << r.error().text();

  auto again = a->Close();
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(is(again.error(), errorKind::closed));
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
  ASSERT_TRUE(a->SetReadDeadline(clock::now() + 20ms).has_value());
  ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
  auto r = reading.get();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().timeout()) << r.error().text();
}

TEST_P(connectionConformance, writeDeadlineEndsAWriteThePeerNeverReads) {
  auto [a, b] = GetParam().make();
  ASSERT_TRUE(a->SetWriteDeadline(clock::now() + 200ms).has_value());
  std::vector<std::byte> block(1024 * 1024);
  status r;
  for (int i = 0; i < 256 && r; ++i) r = a->Write(block);
  ASSERT_FALSE(r.has_value()) << "256 MiB were buffered without a reader";
  EXPECT_TRUE(r.error().timeout()) << r.error().text();
}

TEST_P(connectionConformance, closeEndsBlockedWrite) {
  auto [a, b] = GetParam().make();
  auto writing = std::async(std::launch::async, [a = a] {
    std::vector<std::byte> block(1024 * 1024);
    status r;
    for (int i = 0; i < 256 && r; ++i) r = a->Write(block);
    return r;
  });
  EXPECT_EQ(writing.wait_for(100ms), std::future_status::timeout);
  (void)a->Close();
  ASSERT_EQ(writing.wait_for(5s), std::future_status::ready);
  auto r = writing.get();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(is(r.error(), errorKind::closed)) << r.error().text();
}

}  // namespace
std::string readString(connection& c, std::size_t n) {
  std::string s(n, '\0');
  auto r = readFull(c, std::as_writable_bytes(std::span<char>(s.data(), s.size())));
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
  return s;
}

std::pair<connPtr, connPtr> loopbackTcpPair() {
  auto l = listenTCP("127.0.0.1");
  EXPECT_TRUE(l.has_value());
  auto accepted = std::async(std::launch::async, [l = *l] { return l->Accept(); });
  auto dialled = dialTCP(token{}, "127.0.0.1", (*l)->Addr().port);
  EXPECT_TRUE(dialled.has_value());
  auto a = accepted.get();
  EXPECT_TRUE(a.has_value());
  (void)(*l)->Close();
  return {*dialled, *a};
}

}  // namespace sail::testing
