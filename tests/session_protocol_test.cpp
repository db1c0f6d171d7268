// A session on one end of a socket pair and frames written and read by hand on the other: the
// wire format as the peer sees it, and how the session answers a peer that breaks the protocol.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <functional>
#include <future>
#include <optional>

#include "base/system_message.h"
#include "session/texts.h"
#include "tests/raw_peer.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// --- the idle session and a peer that breaks the protocol ---------------------------------------

struct violation {
  const char* what;
  std::string bytes;
  const char* text;
  bool firstProtocolOnly = false;  // protocol 2's larger lists make it no violation there
};

std::vector<violation> violations() {
  std::string list257 = "[";
  for (int i = 0; i < 257; ++i) {
    if (i > 0) list257 += ',';
    list257 += R"({"Name":"f","Size":1})";
  }
  list257 += "]";
  std::string fullList(receiveBufferSize, ' ');
  fullList.front() = '[';
  fullList.back() = ']';
  return {
      {"list longer than the buffer", headerOnly(frameFileList, 524'289), "收到无效的数据块。",
       true},
      {"chunk longer than a chunk", headerOnly(frameChunk, 262'145), "收到无效的数据块。"},
      {"list as long as the buffer", frameBytes(frameFileList, fullList), "收到无效的文件清单。",
       true},
      {"full chunk outside a batch", frameBytes(frameChunk, std::string(262'144, 'x')),
       "收到意外的传输消息。"},
      {"empty chunk outside a batch", frameBytes(frameChunk, ""), "收到意外的传输消息。"},
      {"digest outside a batch", frameBytes(frameDigest, std::string(64, '0')),
       "收到意外的传输消息。"},
      {"type 0", frameBytes(0, "abc"), "收到意外的传输消息。"},
      {"type 7", frameBytes(7, ""), "收到意外的传输消息。"},
      {"type 255", frameBytes(255, "x"), "收到意外的传输消息。"},
      {"answer of 17 bytes", frameBytes(frameAnswer, std::string(17, 'y')), "收到无效的传输确认。"},
      {"answer of 16 bytes unasked", frameBytes(frameAnswer, std::string(16, 'y')),
       "收到意外的传输确认。"},
      {"yes unasked", frameBytes(frameAnswer, "yes"), "收到意外的传输确认。"},
      {"receipt unasked", frameBytes(frameSaved, ""), "收到意外的保存回执。"},
      {"end of pairing", frameBytes(frameEnd, "bye"), "对方已结束配对。"},
      {"empty list", frameBytes(frameFileList, "[]"), "收到无效的文件清单。"},
      {"null list", frameBytes(frameFileList, "null"), "收到无效的文件清单。"},
      {"257 entries", frameBytes(frameFileList, list257), "收到无效的文件清单。", true},
      {"negative size", frameBytes(frameFileList, listOf("a.txt", -1)),
       "收到无效的文件名或文件大小。"},
      {"device name", frameBytes(frameFileList, listOf("CON", 1)), "收到无效的文件名或文件大小。"},
      {"path in the name", frameBytes(frameFileList, listOf("../a.txt", 1)),
       "收到无效的文件名或文件大小。"},
      {"empty name", frameBytes(frameFileList, listOf("", 1)), "收到无效的文件名或文件大小。"},
      {"name that shows as another", frameBytes(frameFileList, listOf("发票\u202Efdp.exe", 1)),
       "收到无效的文件名或文件大小。"},
  };
}

// A peer that breaks the protocol, or a file, is answered alike in both protocols.
class hostilePeer : public inEitherProtocol<rawPeer> {};
INSTANTIATE_TEST_SUITE_P(protocols, hostilePeer, ::testing::Values(&protocol1, &protocol2),
                         protocolName);

TEST_P(hostilePeer, protocolViolationsEndTheSessionWithTheirText) {
  for (const auto& v : violations()) {
    if (v.firstProtocolOnly && spoken != &protocol1) continue;
    SCOPED_TRACE(v.what);
    start();
    put(v.bytes);
    expectEnd(v.text);
    EXPECT_TRUE(ui->asked().empty());
  }
}

TEST_P(hostilePeer, undecodableListEndsTheSessionUnanswered) {
  start();
  put(frameFileList, R"([{"Name":"a","Size":"1"}])");
  const error e = end();
  EXPECT_FALSE(e.text().empty());
  EXPECT_FALSE(is(e, errorKind::closed)) << e.text();
  EXPECT_FALSE(next().has_value());
}

TEST_P(hostilePeer, streamEndsBetweenAndInsideFrames) {
  start();
  ASSERT_TRUE(peer->Close().has_value());
  EXPECT_TRUE(is(end(), errorKind::eof));

  // Inside a frame: in the header, right after it, or in the payload.
  for (const std::string& cut : {headerOnly(frameAnswer, 10).substr(0, 3),
                                 headerOnly(frameAnswer, 10), headerOnly(frameAnswer, 10) + "ye"}) {
    SCOPED_TRACE(cut.size());
    start();
    put(cut);
    ASSERT_TRUE(peer->Close().has_value());
    const error e = end();
    EXPECT_TRUE(is(e, errorKind::unexpectedEof)) << e.text();
  }
}

// --- receiving ----------------------------------------------------------------------------------

TEST_P(hostilePeer, receivedFileIsVerifiedSavedAndAcknowledged) {
  start();
  acceptInto();
  const std::string content = pattern(300'000, 7);
  put(frameFileList, R"([{"Name":"a.bin","Size":300000},{"Name":"e","Size":0}])");
  expectFrame(frameAnswer, "yes");
  // Chunks of any size up to the limit are accepted.
  put(frameChunk, content.substr(0, 1));
  put(frameChunk, content.substr(1, 262'144));
  put(frameChunk, content.substr(262'145));
  put(frameDigest, sha256Hex(content));
  expectFrame(frameSaved, "");
  put(frameDigest, sha256Hex(""));
  expectFrame(frameSaved, "");
  EXPECT_TRUE(eventually([&] { return ui->completions().size() == 1; }));
  EXPECT_EQ(ui->completions().front(), "接收完成 · 2 个文件已通过 SHA-256 校验");
  EXPECT_EQ(readFile(inbox.path() / "a.bin"), content);
  EXPECT_EQ(readFile(inbox.path() / "e"), "");
  EXPECT_TRUE(partFiles().empty());
  // The loop is idle again and still running.
  put(frameEnd, "");
  expectEnd("对方已结束配对。", errorKind::peerEnded);
}

struct midFileFault {
  const char* what;
  std::vector<std::pair<frameType, std::string>> frames;
  const char* text;
};

std::vector<midFileFault> midFileFaults() {
  const std::string half = "0123456789";
  const std::string whole = "01234567890123456789";
  return {
      {"digest after 10 of 20 bytes",
       {{frameChunk, half}, {frameDigest, sha256Hex(half)}},
       "接收 f.bin 失败：文件完整性校验失败，已丢弃未完成文件"},
      {"digest in capitals",
       {{frameChunk, whole}, {frameDigest, upper(sha256Hex(whole))}},
       "接收 f.bin 失败：文件完整性校验失败，已丢弃未完成文件"},
      {"chunk past the size",
       {{frameChunk, half}, {frameChunk, whole}},
       "接收 f.bin 失败：文件数据长度异常"},
      {"empty chunk", {{frameChunk, ""}}, "接收 f.bin 失败：文件数据长度异常"},
      {"end of pairing inside a file",
       {{frameChunk, half}, {frameEnd, ""}},
       "接收 f.bin 失败：文件数据长度异常"},
      {"new list inside a file",
       {{frameFileList, listOf("g", 1)}},
       "接收 f.bin 失败：文件数据长度异常"},
      {"receipt inside a file", {{frameSaved, ""}}, "接收 f.bin 失败：文件数据长度异常"},
  };
}

TEST_P(hostilePeer, faultsInsideAFileEndTheSessionAndDiscardThePart) {
  for (const auto& fault : midFileFaults()) {
    SCOPED_TRACE(fault.what);
    start();
    acceptInto();
    put(frameFileList, listOf("f.bin", 20));
    expectFrame(frameAnswer, "yes");
    for (const auto& [type, payload] : fault.frames) put(type, payload);
    const error e = end();
    EXPECT_EQ(e.text(), fault.text);
    ASSERT_NE(e.cause(), nullptr);
    EXPECT_TRUE(namesIn(inbox.path()).empty());
  }
}

TEST_P(hostilePeer, oversizedChunkInsideAFileKeepsItsCause) {
  start();
  acceptInto();
  put(frameFileList, listOf("f.bin", 1'000'000));
  expectFrame(frameAnswer, "yes");
  put(headerOnly(frameChunk, 262'145));
  const error e = end();
  EXPECT_EQ(e.text(), "接收 f.bin 失败：收到无效的数据块。");
  EXPECT_TRUE(is(e, texts::invalidBlock));
  EXPECT_TRUE(namesIn(inbox.path()).empty());
}

TEST_P(hostilePeer, silentPeerInsideAFileTimesOut) {
  start({.frameRead = 50ms});
  acceptInto();
  put(frameFileList, listOf("f.bin", 20));
  expectFrame(frameAnswer, "yes");
  put(frameChunk, "0123456789");
  const error e = end();
  EXPECT_TRUE(e.text().starts_with("接收 f.bin 失败：")) << e.text();
  EXPECT_TRUE(e.timeout()) << e.text();
  EXPECT_TRUE(namesIn(inbox.path()).empty());
}

TEST_P(hostilePeer, peerGoneInsideAFileKeepsEarlierFilesAndNoPart) {
  start();
  acceptInto();
  put(frameFileList, R"([{"Name":"a.txt","Size":5},{"Name":"b.txt","Size":20}])");
  expectFrame(frameAnswer, "yes");
  put(frameChunk, "hello");
  put(frameDigest, sha256Hex("hello"));
  expectFrame(frameSaved, "");
  put(frameChunk, "0123456789");
  // Protocol 2 reports over the whole batch, at most every 135 ms, so the report of these bytes
  // may not come; the socket hands them over before its end either way.
  if (spoken == &protocol1) {
    ASSERT_TRUE(eventually([&] { return hasWritten("b.txt", 10); }));
  }
  ASSERT_TRUE(peer->Close().has_value());
  const error e = end();
  EXPECT_EQ(e.text(), "接收 b.txt 失败：对方已关闭连接。");
  EXPECT_TRUE(is(e, errorKind::eof));
  EXPECT_EQ(namesIn(inbox.path()), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(readFile(inbox.path() / "a.txt"), "hello");
  EXPECT_TRUE(ui->completions().empty());
}

TEST_P(hostilePeer, declinedListIsAnsweredNoAndTheSessionGoesOn) {
  start();
  ui->answerWith(recordingUI::reply::decline);
  put(frameFileList, listOf("a", 1));
  expectFrame(frameAnswer, "no");
  EXPECT_TRUE(namesIn(inbox.path()).empty());
  // An acceptance without a directory has nowhere to save to.
  ui->answerWith(recordingUI::reply::accept, "");
  put(frameFileList, listOf("a", 1));
  expectFrame(frameAnswer, "no");
  acceptInto();
  put(frameFileList, listOf("a", 1));
  expectFrame(frameAnswer, "yes");
}

TEST_P(hostilePeer, sendingWhileReceivingIsRefusedWithoutTouchingTheConnection) {
  start();
  ui->answerWith(recordingUI::reply::holdUntilReleased);
  writeFile(outbox.path() / "x", "x");
  put(frameFileList, listOf("a", 1));
  ASSERT_TRUE(eventually([&] { return ui->asked().size() == 1; }));
  const auto outcome = s->send({utf8FromPath(outbox.path() / "x")});
  EXPECT_FALSE(outcome.mustReset);
  ASSERT_TRUE(outcome.failure.has_value());
  EXPECT_EQ(outcome.failure->text(), "当前已有传输正在处理。");
  ui->release.fire();
  expectFrame(frameAnswer, "no");
}

// The peer leaves while the user is asked about its list: the session notices at once, which ends
// the question, and ends with the connection's end.
TEST_P(hostilePeer, peerLeavingWhileTheUserIsAskedEndsTheQuestion) {
  start();
  ui->answerWith(recordingUI::reply::holdUntilReleased);
  put(frameFileList, listOf("a", 1));
  ASSERT_TRUE(eventually([&] { return ui->asked().size() == 1; }));
  ASSERT_TRUE(peer->Close().has_value());
  const error e = end();
  EXPECT_TRUE(is(e, errorKind::eof)) << e.text();
  EXPECT_FALSE(ui->release.fired());
}

// Watching for the peer takes nothing from the message loop: what the peer sends while the user
// is asked, whole frames or a part of one, is read after the answer as if it had waited.
TEST_P(hostilePeer, whatThePeerSendsWhileTheUserIsAskedIsReadAfterTheAnswer) {
  const std::string bye = frameBytes(frameEnd, "bye");
  for (const std::size_t early : {bye.size(), std::size_t{3}}) {
    SCOPED_TRACE(early);
    ui = std::make_shared<recordingUI>();
    start();
    ui->answerWith(recordingUI::reply::holdUntilReleased);
    put(frameFileList, listOf("a", 1));
    ASSERT_TRUE(eventually([&] { return ui->asked().size() == 1; }));
    put(bye.substr(0, early));
    ui->release.fire();
    expectFrame(frameAnswer, "no");
    put(bye.substr(early));
    expectEnd("对方已结束配对。", errorKind::peerEnded);
  }
}

// --- sending ------------------------------------------------------------------------------------

// A sending session faced with a receiver that misbehaves; where protocol 2 differs it is said.
class hostileReceiver : public inEitherProtocol<rawReceiver> {};
INSTANTIATE_TEST_SUITE_P(protocols, hostileReceiver, ::testing::Values(&protocol1, &protocol2),
                         protocolName);

TEST_P(hostileReceiver, filesGoOutInFullChunksThenTheirDigest) {
  start();
  const std::string big = pattern(600'000, 3);
  startSending({file("big.bin", big), file("empty", "")});
  expectFrame(frameFileList, R"([{"Name":"big.bin","Size":600000},{"Name":"empty","Size":0}])");
  put(frameAnswer, "yes");
  EXPECT_EQ(readOneFile(), (std::pair<std::vector<std::size_t>, std::string>{
                               {262'144, 262'144, 75'712}, sha256Hex(big)}));
  put(frameSaved, "");
  EXPECT_EQ(readOneFile(),
            (std::pair<std::vector<std::size_t>, std::string>{
                {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}));
  put(frameSaved, "");
  const auto o = outcome();
  EXPECT_FALSE(o.mustReset);
  EXPECT_FALSE(o.failure.has_value());
  EXPECT_EQ(ui->completions(), std::vector<std::string>{"发送完成 · 2 个文件已通过 SHA-256 校验"});
}

struct answerCase {
  std::string answer;
  batchEnd kind;
  bool mustReset;
  const char* failure;   // nullptr: none
  const char* complete;  // nullptr: not called
};

TEST_P(hostileReceiver, answersToTheList) {
  const std::vector<answerCase> cases = {
      {"no", batchEnd::declined, false, nullptr, "对方拒绝了传输"},
      {"busy", batchEnd::peerBusy, false, nullptr, "对方正在处理其他传输"},
      {"YES", batchEnd::failed, true, "收到无效的传输确认。", nullptr},
      {"yes ", batchEnd::failed, true, "收到无效的传输确认。", nullptr},
      {std::string(16, 'y'), batchEnd::failed, true, "收到无效的传输确认。", nullptr},
  };
  const auto path = file("a", "a");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ui = std::make_shared<recordingUI>();
    start();
    startSending({path});
    expectFrame(frameFileList, listOf("a", 1));
    put(frameAnswer, c.answer);
    const auto o = outcome();
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_EQ(o.mustReset, c.mustReset);
    EXPECT_EQ(o.failure ? o.failure->text() : "", c.failure ? c.failure : "");
    EXPECT_EQ(ui->completions(),
              c.complete ? std::vector<std::string>{c.complete} : std::vector<std::string>{});
    EXPECT_EQ(ui->ends(), c.complete ? std::vector<batchEnd>{c.kind} : std::vector<batchEnd>{});
    // The loop goes on whatever the answer was.
    EXPECT_EQ(ended.wait_for(0s), std::future_status::timeout);
  }
}

TEST_P(hostileReceiver, closeWhileWaitingForTheAnswerCancels) {
  start();
  startSending({file("a", "a")});
  expectFrame(frameFileList, listOf("a", 1));
  ASSERT_TRUE(eventually([&] { return ui->sawLabel("等待对方确认"); }));
  s->close();
  expectFailure(true, "context canceled");
  EXPECT_TRUE(is(end(), errorKind::closed));
}

TEST_P(hostileReceiver, missingReceiptTimesOut) {
  start({.receipt = 50ms});
  startSending({file("a", "a"), file("b", "b")});
  expectFrame(frameFileList, R"([{"Name":"a","Size":1},{"Name":"b","Size":1}])");
  put(frameAnswer, "yes");
  EXPECT_EQ(readOneFile().second, sha256Hex("a"));
  // Protocol 2 sends "b" meanwhile and names the file whose receipt is missing.
  expectFailure(true, "发送 a 失败：未收到对方的保存回执。配对已结束。已保存 0 / 2 个文件。");
}

TEST_P(hostileReceiver, closeWhileWaitingForAReceiptCancels) {
  start();
  startSending({file("a", "a")});
  expectFrame(frameFileList, listOf("a", 1));
  put(frameAnswer, "yes");
  EXPECT_EQ(readOneFile().second, sha256Hex("a"));
  s->close();
  expectFailure(true, "context canceled");
}

// A close of our own in the middle of a file is the user ending the pairing: the send has
// nothing of its own to tell, whatever its write met.
TEST_P(hostileReceiver, closeInTheMiddleOfAFileCancels) {
  start();
  startSending({file("big", pattern(8 << 20, 3))});
  expectFrame(frameFileList, listOf("big", 8 << 20));
  put(frameAnswer, "yes");
  auto first = next();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->type, frameChunk);
  s->close();
  const auto o = outcome();
  EXPECT_FALSE(o.tellsEnd);
  ASSERT_TRUE(o.failure.has_value());
  EXPECT_EQ(o.failure->text(), "context canceled");
}

TEST_P(hostileReceiver, protocolViolationsDuringAnOutgoingBatch) {
  const std::string a = file("a", "a");
  {
    SCOPED_TRACE("receipt with a payload");
    start();
    startSending({a});
    expectFrame(frameFileList, listOf("a", 1));
    put(frameSaved, "x");
    EXPECT_EQ(end().text(), "收到意外的保存回执。");
    expectFailure(true, "context canceled");
  }
  {
    SCOPED_TRACE("second receipt while the first is queued");
    start();
    startSending({a});
    expectFrame(frameFileList, listOf("a", 1));
    put(frameSaved, "");
    // Protocol 2 counts the receipts against the files sent: none was sent yet, so the first
    // already ends the session, which may have closed the connection before a second arrives.
    if (spoken == &protocol1) put(frameSaved, "");
    EXPECT_EQ(end().text(), spoken == &protocol1 ? "收到重复的回执。" : "收到意外的保存回执。");
    expectFailure(true, "context canceled");
  }
  {
    SCOPED_TRACE("second answer while the first is queued");
    start();
    startSending({a});
    expectFrame(frameFileList, listOf("a", 1));
    put(frameAnswer, "yes");
    EXPECT_EQ(readOneFile().second, sha256Hex("a"));
    // The sender now waits for a receipt and takes no answer.
    put(frameAnswer, "yes");
    put(frameAnswer, "yes");
    EXPECT_EQ(end().text(), "收到重复的确认。");
    expectFailure(true, "发送 a 失败：收到重复的确认。配对已结束。已保存 0 / 1 个文件。");
  }
}

TEST_P(hostileReceiver, localPathsAreCheckedBeforeAnythingIsWritten) {
  start();
  const std::string ok = file("ok", "1");
  fs::create_directory(outbox.path() / "folder");
  const std::string spaced = file("trailing ", "1");
  // Shows as "发票exe.pdf", a document.
  const std::string reversed = file("发票\u202Efdp.exe", "1");
  fs::create_directory(outbox.path() / pathFromUtf8("照片"));
  writeFile(outbox.path() / pathFromUtf8("照片") / pathFromUtf8("a\u2067b.jpg"), "1");
  // 33 levels: one more than a receiver takes.
  std::string deep = "deep";
  for (int i = 0; i < 32; ++i) deep += "/d";
  fs::create_directories(outbox.path() / pathFromUtf8(deep));
  const std::string missing = utf8FromPath(outbox.path() / "missing.txt");
  const struct {
    const char* what;
    std::vector<std::string> paths;
    std::string text;
    const protocol* only = nullptr;  // none: both
  } cases[] = {
      {"no paths", {}, "单批请选择 1 至 256 个文件。"},
      {"257 paths", std::vector<std::string>(257, ok), "单批请选择 1 至 256 个文件。", &protocol1},
      // Refused before any path is looked at: a walk would fail on the missing file first.
      {"65,537 entries", std::vector<std::string>(65'537, missing),
       "单批最多 65536 项，文件清单不超过 16 MiB。", &protocol2},
      // Protocol 1 has no folders; the sentence after the text says why.
      {"a directory",
       {ok, utf8FromPath(outbox.path() / "folder")},
       "请选择普通文件。对方的版本无法接收文件夹。",
       &protocol1},
      {"a name ending with a space", {spaced}, "请选择普通文件。"},
      {"a name that shows as another",
       {ok, reversed},
       "无法发送 "
       "发票<U+202E>fdp.exe：名称含有改变文字方向的控制字符，显示出的名称与实际名称不同。"},
      {"a folder holding a name that shows as another",
       {ok, utf8FromPath(outbox.path() / pathFromUtf8("照片"))},
       "无法发送 照片/a<U+2067>b.jpg：名称含有改变文字方向的控制字符，显示出的名称与实际名称不同。",
       &protocol2},
      {"a folder nested deeper than a receiver takes",
       {ok, utf8FromPath(outbox.path() / "deep")},
       "无法发送 " + deep + "：对方不接受这个名称或层级。",
       &protocol2},
  };
  for (const auto& c : cases) {
    if (c.only && c.only != spoken) continue;
    SCOPED_TRACE(c.what);
    const auto o = s->send(c.paths);
    EXPECT_FALSE(o.mustReset);
    ASSERT_TRUE(o.failure.has_value());
    EXPECT_EQ(o.failure->text(), c.text);
  }
  const auto o = s->send({ok, missing});
  EXPECT_FALSE(o.mustReset);
  ASSERT_TRUE(o.failure.has_value());
  // The sentence names the file: the system's message follows without its absolute path.
  EXPECT_EQ(o.failure->text(), "无法读取 missing.txt：" + systemMessage(o.failure->root().code()));
  EXPECT_TRUE(is(*o.failure, errorKind::os));
  EXPECT_EQ(o.failure->root().code(), ENOENT);
  EXPECT_TRUE(ui->completions().empty());

  s->close();
  auto more = next();
  EXPECT_FALSE(more.has_value()) << "a frame was written";
}

TEST_P(hostileReceiver, peerThatStopsReadingHitsTheWriteTimeLimit) {
  start({.frameWrite = 50ms});
  startSending({file("big", pattern(8 << 20, 5))});
  expectFrame(frameFileList, listOf("big", 8 << 20));
  put(frameAnswer, "yes");
  const auto o = outcome();
  EXPECT_TRUE(o.mustReset);
  ASSERT_TRUE(o.failure.has_value());
  EXPECT_TRUE(o.failure->text().starts_with("发送 big 失败：")) << o.failure->text();
  EXPECT_TRUE(is(*o.failure, errorKind::timeout)) << o.failure->text();
}

#ifdef _WIN32
// A source another program holds without sharing is named before the list goes out, and
// nothing is offered.
TEST_P(hostileReceiver, aLockedSourceIsNamedBeforeTheList) {
  start();
  const std::string path = file("被锁定.txt", "x");
  const HANDLE held = ::CreateFileW(pathFromUtf8(path).c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto o = s->send({file("a.txt", "a"), path});
  ::CloseHandle(held);
  EXPECT_FALSE(o.mustReset);
  ASSERT_TRUE(o.failure.has_value());
  EXPECT_EQ(o.failure->text(), "无法读取 被锁定.txt：" + systemMessage(ERROR_SHARING_VIOLATION));
  s->close();
  EXPECT_FALSE(next().has_value()) << "a list was written";
}
#endif

TEST_P(hostileReceiver, fileChangedSinceTheListFails) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"grew", [](const std::string& path) { writeFile(pathFromUtf8(path), "12345"); }},
      {"shrank", [](const std::string& path) { writeFile(pathFromUtf8(path), "123"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui = std::make_shared<recordingUI>();
    start();
    const std::string path = file("changes", "1234");
    ui->onProgress = [&](const progressReport& r) {
      if (r.label == "等待对方确认") c.change(path);
    };
    startSending({path});
    expectFrame(frameFileList, listOf("changes", 4));
    put(frameAnswer, "yes");
    const auto failure = expectFailure(
        true, "发送 changes 失败：源文件已变化，请重新选择。配对已结束。已保存 0 / 1 个文件。");
    EXPECT_TRUE(failure && is(*failure, texts::sourceChanged));
    fs::remove(pathFromUtf8(path));
  }
}

TEST_P(hostileReceiver, fileTouchedWhileSendingFailsWithoutDigest) {
  start();
  const std::string content = pattern(300'000, 9);
  const std::string path = file("touched", content);
  std::error_code touched;
  ui->onProgress = [&](const progressReport& r) {
    // The same size, a modification time one nanosecond later.
    if (r.label == "发送" && r.done == 0) {
      const fs::path file = pathFromUtf8(path);
      fs::last_write_time(file, fs::last_write_time(file) + std::chrono::nanoseconds(1), touched);
    }
  };
  startSending({path});
  expectFrame(frameFileList, listOf("touched", 300'000));
  put(frameAnswer, "yes");
  for (const std::size_t size : {262'144, 37'856}) {
    auto chunk = next();
    ASSERT_TRUE(chunk.has_value());
    EXPECT_EQ(chunk->type, frameChunk);
    EXPECT_EQ(chunk->payload.size(), size);
  }
#ifdef _WIN32
  // Windows shares a file being sent for reading only: nobody can change it meanwhile.
  EXPECT_TRUE(touched);
  ASSERT_TRUE(next().has_value());  // the digest
  return;
#endif
  EXPECT_FALSE(touched) << touched.message();
  const auto failure = expectFailure(
      true, "发送 touched 失败：源文件在发送期间已变化。配对已结束。已保存 0 / 1 个文件。");
  EXPECT_TRUE(failure && is(*failure, texts::changedWhileSending));
  EXPECT_FALSE(failure && is(*failure, texts::sourceChanged));
  s->close();
  EXPECT_FALSE(next().has_value()) << "a digest was written";
}

}  // namespace
}  // namespace sail::testing
