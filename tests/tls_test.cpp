/*
 * Runs the shared connection conformance suite on TLS pairs over a socket pair and over loopback
 * TCP, then checks what is particular to the TLS layer. Those tests look at how writes are cut
 * into records, how a dropped stream ends, which suite was negotiated and how a peer that speaks
 * no TLS is refused. To see the encrypted bytes, a recording connection is slipped under the
 * client end and its log is parsed record by record.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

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

// Keeps every Write that reaches the connection under it.
class writeLog final : public connection {
 public:
  explicit writeLog(connPtr inner) : inner_(std::move(inner)) {}
  result<std::size_t> Read(std::span<std::byte> b) override { return inner_->Read(b); }
  // The bytes are logged before they are passed on, so a Write that fails below still shows up.
  // The lock is released first, so take() never has to wait for a Write that is blocked in the
  // socket.
  status Write(std::span<const std::byte> d) override {
    {
      std::lock_guard lock(mu_);
      writes_.emplace_back(d.begin(), d.end());
    }
    return inner_->Write(d);
  }
  status Close() override { return inner_->Close(); }
  endpoint LocalAddr() const override { return inner_->LocalAddr(); }
  endpoint RemoteAddr() const override { return inner_->RemoteAddr(); }
  status SetReadDeadline(timePoint t) override { return inner_->SetReadDeadline(t); }
  status SetWriteDeadline(timePoint t) override { return inner_->SetWriteDeadline(t); }
  // Empties the log as it returns it, so each step of a test sees only the writes made since the
  // previous call.
  std::vector<std::vector<std::byte>> take() {
    std::lock_guard lock(mu_);
    return std::exchange(writes_, {});
  }

 private:
  connPtr inner_;
  std::mutex mu_;
  std::vector<std::vector<std::byte>> writes_;
};

// The length field of each TLS record in `wire`; an empty list when a record is cut off.
std::vector<std::size_t> recordLengths(const std::vector<std::byte>& wire) {
  constexpr std::size_t headerSize = 5;
  std::vector<std::size_t> lengths;
  for (std::size_t at = 0; at < wire.size();) {
    if (wire.size() - at < headerSize) return {};
    // The length is big-endian in bytes 3 and 4 of the record header. For example, 0x40 0x11 gives
    // 16384 + 17 = 16401, a full record with its sealing.
    const auto length =
        static_cast<std::size_t>(wire[at + 3]) << 8 | std::to_integer<std::size_t>(wire[at + 4]);
    lengths.push_back(length);
    at += headerSize + length;
    // The last record claims more bytes than were written, so this Write ended in the middle of
    // it.
    if (at > wire.size()) return {};
  }
  return lengths;
}

// Pieces written together are encrypted as separate Writes of each would be (the same records:
// a piece never shares a record with the next one) and reach the socket in one Write while they
// stay below the batch size; more than that goes out in batches of whole records.
TEST(tls, piecesWrittenTogetherKeepTheirRecordsAndLeaveInBatches) {
  auto raw = socketPair();
  ASSERT_TRUE(raw.has_value());
  const auto logged = std::make_shared<writeLog>(raw->first);
  auto [a, b] = tlsPair({logged, raw->second});
  ASSERT_TRUE(a && b);
  (void)logged->take();  // the handshake's

  constexpr std::size_t fullRecord = 16384;
  constexpr std::size_t sealing = 17;  // the content type byte and the AEAD tag
  const std::vector<std::byte> header(5, std::byte{1});
  // Two full records and 100 bytes, so the body needs three records, the last one short.
  const std::vector<std::byte> body(2 * fullRecord + 100, std::byte{2});
  const std::vector<std::byte> big(3 * 1024 * 1024, std::byte{3});
  const std::size_t total = 2 * header.size() + body.size() + big.size();

  std::vector<std::byte> arrived(total);
  // The reader has to run while the test writes: the big piece is 3 MiB, more than a socket can be
  // counted on to buffer, and a Write with nobody reading could block forever.
  auto reading = std::async(std::launch::async, [&, b = b] { return readFull(*b, arrived); });
  const std::span<const std::byte> small[] = {header, body, header};
  ASSERT_TRUE(a->WriteBuffers(small).has_value());
  auto writes = logged->take();
  // All three small pieces must arrive below as a single Write.
  ASSERT_EQ(writes.size(), 1u);
  // Five records with lengths 22, 16401, 16401, 117 and 22. The 100 bytes ending the body are not
  // topped up with the header that follows.
  EXPECT_EQ(recordLengths(writes[0]),
            (std::vector<std::size_t>{5 + sealing, fullRecord + sealing, fullRecord + sealing,
                                      100 + sealing, 5 + sealing}));

  const std::span<const std::byte> large[] = {big};
  ASSERT_TRUE(a->WriteBuffers(large).has_value());
  writes = logged->take();
  // The bounds leave the exact batch size open: the data must be split, but not into one Write per
  // record.
  EXPECT_GE(writes.size(), 2u);
  EXPECT_LE(writes.size(), 4u);
  std::size_t records = 0;
  for (const auto& w : writes) {
    const auto lengths = recordLengths(w);
    ASSERT_FALSE(lengths.empty()) << "a record split between two writes";
    // 3 MiB is exactly 192 times 16384, so even the last record is full.
    for (const std::size_t length : lengths) EXPECT_EQ(length, fullRecord + sealing);
    records += lengths.size();
  }
  EXPECT_EQ(records, big.size() / fullRecord);

  // Waits until every byte has arrived. The comparison below then shows that batching kept the
  // pieces in order.
  ASSERT_TRUE(reading.get().has_value());
  std::vector<std::byte> expected;
  for (const auto& piece : {header, body, header, big}) {
    expected.insert(expected.end(), piece.begin(), piece.end());
  }
  EXPECT_TRUE(arrived == expected);
}

TEST(tls, peerDroppingTheStreamWithoutCloseNotifyReadsAsEndOfStream) {
  auto raw = loopbackTcpPair();
  auto [a, b] = tlsPair(raw);
  ASSERT_TRUE(a->Write(asBytes("last")).has_value());
  // raw.first is the same connection that the client's TLS end writes to, so closing it here
  // bypasses that layer.
  ASSERT_TRUE(raw.first->Close().has_value());  // under the TLS layer: no close_notify
  std::byte buffer[16];
  auto first = b->Read(buffer);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, 4u);
  // The data sent before the drop was delivered first; only the next Read reports the end, and as
  // a plain eof rather than a TLS error.
  auto end = b->Read(buffer);
  ASSERT_FALSE(end.has_value());
  EXPECT_TRUE(is(end.error(), errorKind::eof)) << end.error().text();
  EXPECT_EQ(end.error().text(), "EOF");
}

TEST(tls, bothEndsNameTheNegotiatedSuite) {
  auto [a, b] = tlsOverTCP();
  // tlsPair returns its ends as plain connections, so a cast is needed to reach cipher().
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
  auto settings = serverSettings::make(id->certificate, spokenProtocolIDs());
  ASSERT_TRUE(settings.has_value());
  auto server =
      tlsConnection::make(raw->second, (*settings)->native(), tlsConnection::side::server);
  ASSERT_TRUE(server.has_value());
  // The request is written before the handshake starts and waits in the socket. The client end
  // stays open, so the failure has to come from the bytes themselves and not from an end of
  // stream.
  ASSERT_TRUE(raw->first->Write(asBytes("GET / HTTP/1.1\r\nHost: x\r\n\r\n")).has_value());
  auto shook = (*server)->Handshake();
  ASSERT_FALSE(shook.has_value());
  EXPECT_TRUE(is(shook.error(), errorKind::plain)) << shook.error().text();
  // No suite was agreed on, so the name stays empty.
  EXPECT_EQ((*server)->cipher(), "");
}

}  // namespace
}  // namespace sail::testing
