#include <gtest/gtest.h>

#include <future>

#include "net/socket_stream.h"
#include "tests/conformance.h"
#include "tests/tls_support.h"

namespace sail::testing {
namespace {

std::pair<connPtr, connPtr> tlsOverSocketPair() {
  auto raw = socketPair();
  EXPECT_TRUE(raw.has_value());
  return tlsPair(*raw);
}

std::pair<connPtr, connPtr> tlsOverTCP() {
  return tlsPair(loopbackTcpPair());
}

INSTANTIATE_TEST_SUITE_P(tlsOverSocketPair, connectionConformance,
                         ::testing::Values(pairMaker{"tlsOverSocketPair", tlsOverSocketPair}),
                         makerName{});
INSTANTIATE_TEST_SUITE_P(tlsOverTCP, connectionConformance,
                         ::testing::Values(pairMaker{"tlsOverTCP", tlsOverTCP}), makerName{});

TEST(tls, peerDroppingTheStreamWithoutCloseNotifyReadsAsEndOfStream) {
  auto raw = loopbackTcpPair();
  auto [a, b] = tlsPair(raw);
  ASSERT_TRUE(a->Write(asBytes("last")).has_value());
  ASSERT_TRUE(raw.first->Close().has_value());  // under the TLS layer: no close_notify
  std::byte buffer[16];
  auto first = b->Read(buffer);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, 4u);
  auto end = b->Read(buffer);
  ASSERT_FALSE(end.has_value());
  EXPECT_TRUE(is(end.error(), errorKind::eof)) << end.error().text();
  EXPECT_EQ(end.error().text(), "EOF");
}

TEST(tls, bothEndsNameTheNegotiatedSuite) {
  auto [a, b] = tlsOverTCP();
  const auto client = std::dynamic_pointer_cast<tlsConnection>(a);
  const auto server = std::dynamic_pointer_cast<tlsConnection>(b);
  ASSERT_TRUE(client && server);
  EXPECT_TRUE(client->cipher().starts_with("TLS_")) << client->cipher();
  EXPECT_EQ(client->cipher(), server->cipher());
}

TEST(tls, handshakeWithAPeerThatIsNotTLSFailsWithoutHanging) {
  auto raw = socketPair();
  ASSERT_TRUE(raw.has_value());
  auto id = makeCertificate();
  ASSERT_TRUE(id.has_value());
  auto settings = serverSettings::make(id->certificate);
  ASSERT_TRUE(settings.has_value());
  auto server =
      tlsConnection::make(raw->second, (*settings)->native(), tlsConnection::side::server);
  ASSERT_TRUE(server.has_value());
  ASSERT_TRUE(raw->first->Write(asBytes("GET / HTTP/1.1\r\nHost: x\r\n\r\n")).has_value());
  auto shook = (*server)->Handshake();
  ASSERT_FALSE(shook.has_value());
  EXPECT_TRUE(is(shook.error(), errorKind::plain)) << shook.error().text();
  EXPECT_EQ((*server)->cipher(), "");
}

}  // namespace
}  // namespace sail::testing
