// Pairing in Bluetooth mode and a batch over the paired connection, with a stand-in for the
// system's Bluetooth underneath.
#include <gtest/gtest.h>

#include <future>

#include "base/system_words.h"
#include "pairing/guest.h"
#include "pairing/host.h"
#include "session/session.h"
#include "tests/bluetooth_fake.h"
#include "tests/session_support.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

const std::string_view bluetoothFailed = words::bluetoothJoinFailed;

// Plays the host for each test: SetUp opens an offer and leaves acceptPair running in the
// background, and the test joins as the guest with `key_`. TearDown cancels the host before the
// members are destroyed, because the background call uses them.
class bluetoothPairing : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.radio = 0x0011223344AAull;
    fake_.assigned = 6;
    options_.protocols = spokenProtocolIDs();
    options_.handshake = 5s;
    options_.joinBluetooth = 10s;
    options_.bluetooth = &fake_;
    auto offer = listen(hostCancel_.tok(), {}, connectionMode::modeBluetooth, options_);
    ASSERT_TRUE(offer.has_value()) << offer.error().text();
    // The offer goes through its text form and back, so the tests join with what a guest would get
    // from the code.
    auto parsed = parseCode(code(offer->inv));
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
    key_ = *parsed;
    // The offer is copied because the local one ends with SetUp, while acceptPair runs on.
    accepting_ = std::async(std::launch::async, [this, o = *offer] {
      return acceptPair(hostCancel_.tok(), o, options_);
    });
  }
  void TearDown() override {
    hostCancel_.cancel();
    // The future is not valid when SetUp stopped early or when a test has already taken the
    // result; get() would then be an error.
    if (accepting_.valid()) (void)accepting_.get();
  }

  fakeBluetooth fake_;
  pairingOptions options_;
  canceller hostCancel_ = canceller::derive(token{});
  invitation key_;
  std::future<result<paired>> accepting_;
};

TEST_F(bluetoothPairing, keyCarriesRadioAndChannelAndABatchCrossesThePairedLink) {
  EXPECT_EQ(key_.mode, connectionMode::modeBluetooth);
  EXPECT_EQ(key_.radio, 0x0011223344AAull);
  EXPECT_EQ(key_.port, 6);
  EXPECT_TRUE(key_.ips.empty());
  EXPECT_TRUE(code(key_).starts_with("SB1."));

  auto joined = joinPair(token{}, key_, options_);
  ASSERT_TRUE(joined.has_value()) << joined.error().text();
  ASSERT_EQ(accepting_.wait_for(30s), std::future_status::ready);
  auto hosted = accepting_.get();
  ASSERT_TRUE(hosted.has_value()) << hosted.error().text();
  // The connection outlives the advert: the batch below crosses the link after the withdrawal.
  EXPECT_EQ(fake_.adverts(), (std::vector<std::string>{"+0011223344AA/6", "-0011223344AA/6"}))
      << "the service is withdrawn once pairing ends";

  tempDir files;
  tempDir inbox;
  auto senderUI = std::make_shared<recordingUI>();
  auto receiverUI = std::make_shared<recordingUI>();
  auto sender = makeSession(joined->conn, protocol1, senderUI);
  auto receiver = makeSession(hosted->conn, protocol1, receiverUI);
  // Futures from std::async wait in their destructors, so both sessions must be closed before the
  // test returns. Use EXPECT rather than ASSERT from here on, since an early return would skip the
  // closes.
  auto senderLoop = std::async(std::launch::async, [s = sender] { return s->run(); });
  auto receiverLoop = std::async(std::launch::async, [s = receiver] { return s->run(); });
  // The answer is set before the send, so the offer of files finds it ready.
  receiverUI->answerWith(recordingUI::reply::accept, utf8FromPath(inbox.path()));
  const std::string content(700'000, 'b');
  writeFile(files.path() / pathFromUtf8("蓝牙.bin"), content);
  const auto sent = sender->send({utf8FromPath(files.path() / pathFromUtf8("蓝牙.bin"))});
  EXPECT_FALSE(sent.failure.has_value()) << sent.failure->text();
  // Read right after send returns, which requires the file to be complete in the inbox by then.
  EXPECT_EQ(readFile(inbox.path() / pathFromUtf8("蓝牙.bin")), content);
  sender->close();
  receiver->close();
}

TEST_F(bluetoothPairing, everyFailedJoinIsTheOneBluetoothText) {
  invitation wrongSecret = key_;
  // Flipping the bits of one byte always gives a different secret. Radio and channel stay right,
  // so this join gets through the dial and fails in the handshake.
  wrongSecret.secret[0] ^= 0xFF;
  invitation silent = key_;
  silent.radio = fake_.silentRadio;
  invitation noChannel = key_;
  // The fake assigned channel 6 to the host, so nothing listens on 29 and the connect is refused.
  noChannel.port = 29;
  pairingOptions quick = options_;
  // The silent radio never answers, so this limit is what ends its join.
  quick.joinBluetooth = 300ms;
  for (const invitation& inv : {wrongSecret, silent, noChannel}) {
    auto joined = joinPair(token{}, inv, quick);
    ASSERT_FALSE(joined.has_value());
    const error& e = joined.error();
    EXPECT_EQ(e.text(), bluetoothFailed) << e.text();
    // Kept beside it: the dial's or the handshake's failure on the radio and channel dialled.
    ASSERT_NE(e.cause(), nullptr) << e.text();
    // The cause still tells the cases apart: 0011223344AA/6, DEADDEADDEAD/6 and 0011223344AA/29.
    EXPECT_EQ(e.cause()->subject(), (btAddress{inv.radio, inv.port}.text()));
  }
  // A zero wait only polls. The guest with the wrong secret reached the host, yet acceptPair must
  // not have returned.
  EXPECT_EQ(accepting_.wait_for(0s), std::future_status::timeout) << "the host keeps waiting";
}

}  // namespace
}  // namespace sail::testing
