// The system's power request: Windows grants it, Wine refuses it (ERROR_CALL_NOT_IMPLEMENTED);
// either way a batch goes through.
#include <gtest/gtest.h>
#include <windows.h>

#include <future>

#include "net/socket_stream.h"
#include "session/session.h"
#include "tests/session_support.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

// Both answers pass, but each must be well formed: a granted hold carries a non-null handle, and a
// refused one is an os error whose code is not ERROR_SUCCESS.
TEST(powerRequest, isGrantedOrRefusedWithTheSystemsCode) {
  auto held = systemSleepBlocker()->hold();
  if (held) {
    EXPECT_NE(held->get(), nullptr);
    return;
  }
  EXPECT_EQ(held.error().kind(), errorKind::os);
  EXPECT_NE(held.error().code(), ERROR_SUCCESS);
}

TEST(powerRequest, aBatchGoesThroughWhateverTheSystemAnswers) {
  auto conns = socketPair();
  ASSERT_TRUE(conns.has_value());
  tempDir files;
  tempDir inbox;
  auto senderUI = std::make_shared<recordingUI>();
  auto receiverUI = std::make_shared<recordingUI>();
  // The answer is set before anything is sent, so the receiver accepts the offer with no one at
  // the window and saves into the inbox.
  receiverUI->answerWith(recordingUI::reply::accept, inbox.path().string());
  auto sender = makeSession(conns->first, protocol1, senderUI, {}, systemSleepBlocker());
  auto receiver = makeSession(conns->second, protocol1, receiverUI, {}, systemSleepBlocker());
  // Each session's run() gets a thread of its own, leaving this one free to send.
  auto senderLoop = std::async(std::launch::async, [&] { return sender->run(); });
  auto receiverLoop = std::async(std::launch::async, [&] { return receiver->run(); });
  writeFile(files.path() / "a.txt", "awake");
  EXPECT_EQ(sender->send({(files.path() / "a.txt").string()}).kind, batchEnd::sent);
  // Nothing waits between send() and this read: once the batch ends as sent, the file must already
  // be complete in the inbox.
  EXPECT_EQ(readFile(inbox.path() / "a.txt"), "awake");
  sender->close();
  receiver->close();
  ASSERT_EQ(senderLoop.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(receiverLoop.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace sail::testing
