// Protocol 2 as the peer sees it: a sender that does not wait for each receipt, within its
// bounds, and two sessions moving batches in protocol 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <future>
#include <set>

#include "session/entry_paths.h"
#include "session/session_impl.h"
#include "session/texts.h"
#include "tests/raw_peer.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class aheadSender : public rawReceiver {
 protected:
  void startV2(sessionLimits limits = {}) { start(limits, protocol2); }
  // Whether the session writes nothing more for a while: the sender waits for a receipt.
  bool silent() {
    (void)peer->SetReadDeadline(clock::now() + 300ms);
    auto f = readFrame(*peer, buffer);
    return !f && is(f.error(), errorKind::timeout);
  }
  void receipts(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) put(frameSaved, "");
  }
  std::vector<std::string> ones(std::size_t count) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < count; ++i) paths.push_back(file(std::to_string(i), "x"));
    return paths;
  }
};

TEST_F(aheadSender, sendsFilesBeforeTheirReceiptsUpToTheFileBound) {
  static_assert(protocol2.window.files == 64);
  startV2();
  startSending(ones(70));
  ASSERT_TRUE(next().has_value());  // the list
  put(frameAnswer, "yes");
  for (std::size_t i = 0; i < 64; ++i) ASSERT_EQ(readOneFile().second, sha256Hex("x")) << i;
  EXPECT_TRUE(silent()) << "a 65th file went out without a receipt";
  receipts(1);
  EXPECT_EQ(readOneFile().second, sha256Hex("x"));
  receipts(6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(readOneFile().second, sha256Hex("x"));
  receipts(63);
  const auto o = outcome();
  EXPECT_FALSE(o.failure.has_value()) << o.failure->text();
  EXPECT_EQ(ui->completions(), std::vector<std::string>{"发送完成 · 70 个文件已通过 SHA-256 校验"});
}

TEST_F(aheadSender, keepsTheUnacknowledgedBytesWithinTheByteBound) {
  static_assert(protocol2.window.bytes == 16 << 20);
  const std::string six(6 << 20, 'b');
  startV2();
  startSending({file("a", six), file("b", six), file("c", six)});
  ASSERT_TRUE(next().has_value());
  put(frameAnswer, "yes");
  EXPECT_EQ(readOneFile().second, sha256Hex(six));
  EXPECT_EQ(readOneFile().second, sha256Hex(six));
  EXPECT_TRUE(silent()) << "18 MiB went out unacknowledged";
  receipts(1);
  EXPECT_EQ(readOneFile().second, sha256Hex(six));
  receipts(2);
  const auto o = outcome();
  EXPECT_FALSE(o.failure.has_value()) << o.failure->text();
}

TEST_F(aheadSender, aMissingReceiptNamesTheFileItBelongsTo) {
  startV2({.receipt = 50ms});
  startSending({file("a", "a"), file("b", "b")});
  ASSERT_TRUE(next().has_value());
  put(frameAnswer, "yes");
  EXPECT_EQ(readOneFile().second, sha256Hex("a"));
  EXPECT_EQ(readOneFile().second, sha256Hex("b"));
  expectFailure(true, "发送 a 失败：未收到对方的保存回执。配对已结束。已保存 0 / 2 个文件。");
}

TEST_F(aheadSender, aReceiptForAFileNotYetSentEndsTheSession) {
  startV2();
  startSending({file("a", "a")});
  ASSERT_TRUE(next().has_value());
  put(frameSaved, "");
  expectEnd("收到意外的保存回执。");
  expectFailure(true, "context canceled");
}

// A receipt is for a file whose digest went out: one that comes while the first file is still
// streaming would let the sender count a file as saved that the receiver never verified.
TEST_F(aheadSender, aReceiptInTheMiddleOfTheFirstFileEndsTheSession) {
  startV2();
  // Larger than the socket holds: the sender is still inside the file when the receipt arrives.
  startSending({file("big", pattern(8 << 20, 1))});
  ASSERT_TRUE(next().has_value());
  put(frameAnswer, "yes");
  auto first = next();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->type, frameChunk);
  put(frameSaved, "");
  EXPECT_EQ(end().text(), "收到意外的保存回执。");
  const auto o = outcome();
  EXPECT_TRUE(o.mustReset);
  ASSERT_TRUE(o.failure.has_value());
  EXPECT_TRUE(o.failure->text().starts_with("发送 big 失败：")) << o.failure->text();
}

// While the sender runs ahead, a connection that fails names the oldest file not yet
// acknowledged (the one the receiver was saving); a local file that fails names itself.
TEST_F(aheadSender, failuresWhileRunningAheadNameTheirFile) {
  {
    SCOPED_TRACE("receiver gone");
    startV2();
    startSending({file("a", "a"), file("b", pattern(8 << 20, 2))});
    ASSERT_TRUE(next().has_value());
    put(frameAnswer, "yes");
    EXPECT_EQ(readOneFile().second, sha256Hex("a"));
    ASSERT_TRUE(next().has_value());  // a chunk of "b"
    ASSERT_TRUE(peer->Close().has_value());
    const auto o = outcome();
    EXPECT_TRUE(o.mustReset);
    ASSERT_TRUE(o.failure.has_value());
    EXPECT_TRUE(o.failure->text().starts_with("发送 a 失败：")) << o.failure->text();
  }
  {
    SCOPED_TRACE("second file changed");
    startV2();
    const std::string b = file("b", "1234");
    ui->onProgress = [&](const progressReport& r) {
      if (r.label == "等待对方确认") writeFile(pathFromUtf8(b), "12345");
    };
    startSending({file("a", "a"), b});
    ASSERT_TRUE(next().has_value());
    put(frameAnswer, "yes");
    EXPECT_EQ(readOneFile().second, sha256Hex("a"));
    // The files before it went out whole: the sender waits for their receipts, and says that
    // the pairing ended and what was saved.
    receipts(1);
    const auto failure = expectFailure(
        true, "发送 b 失败：源文件已变化，请重新选择。配对已结束。已保存 1 / 2 个文件。");
    EXPECT_TRUE(failure && is(*failure, texts::sourceChanged));
  }
}

// The session's end of a pair whose end of stream reads as a connection reset once `reset` is
// set: a receiver that resets the connection after everything it wrote has been read, so that
// the receipts it sent before are not lost to the reset.
class resettableConn final : public connection {
 public:
  explicit resettableConn(connPtr below) : below_(std::move(below)) {}
  result<std::size_t> Read(std::span<std::byte> buffer) override {
    auto got = below_->Read(buffer);
    if (!got && reset && !got.error().timeout()) return fail(osError(ECONNRESET, "read"));
    return got;
  }
  status Write(std::span<const std::byte> data) override { return below_->Write(data); }
  status Close() override { return below_->Close(); }
  endpoint LocalAddr() const override { return below_->LocalAddr(); }
  endpoint RemoteAddr() const override { return below_->RemoteAddr(); }
  status SetReadDeadline(timePoint t) override { return below_->SetReadDeadline(t); }
  status SetWriteDeadline(timePoint t) override { return below_->SetWriteDeadline(t); }

  std::atomic<bool> reset{false};

 private:
  const connPtr below_;
};

class cutShortSender : public aheadSender {
 protected:
  void startResettable() {
    auto conns = socketPair();
    ASSERT_TRUE(conns.has_value());
    peer = conns->second;
    conn = std::make_shared<resettableConn>(conns->first);
    s = makeSession(conn, protocol2, ui);
    ui->sessionDone = &s->done();
    ended = std::async(std::launch::async, [s = s] { return s->run(); });
  }
  // A folder "照片" of `count` one-byte files named from "0001.jpg" on.
  std::string photos(std::size_t count) {
    const fs::path folder = outbox.path() / pathFromUtf8("照片");
    fs::create_directories(folder);
    for (std::size_t i = 1; i <= count; ++i) {
      std::string name = std::to_string(i);
      name = std::string(4 - name.size(), '0') + name + ".jpg";
      writeFile(folder / name, "x");
    }
    return utf8FromPath(folder);
  }

  std::shared_ptr<resettableConn> conn;
};

// A batch that ends early while the sender runs ahead says which file the receiver was saving
// (the oldest one not acknowledged) and how many of the batch it confirmed, whether the
// connection broke or the receiver ended the pairing; the front ends show that in place of the
// session's end.
TEST_F(cutShortSender, aBatchCutShortSaysWhichFileAndHowManyWereSaved) {
  enum class ending { reset, goodbye, close };
  const struct {
    const char* what;
    std::size_t files, read, acknowledged;
    ending how;
    const char* failure;
  } cases[] = {
      {"reset, 20 read, none acknowledged", 40, 20, 0, ending::reset,
       "发送 照片/0001.jpg 失败：连接已中断。已保存 0 / 40 个文件。"},
      {"reset, 20 read, 10 acknowledged", 40, 20, 10, ending::reset,
       "发送 照片/0011.jpg 失败：连接已中断。已保存 10 / 40 个文件。"},
      {"reset, all read, 30 acknowledged", 40, 40, 30, ending::reset,
       "发送 照片/0031.jpg 失败：连接已中断。已保存 30 / 40 个文件。"},
      {"reset, all 3 sent, none acknowledged", 3, 3, 0, ending::reset,
       "发送 照片/0001.jpg 失败：连接已中断。已保存 0 / 3 个文件。"},
      {"goodbye, 20 read, 10 acknowledged", 40, 20, 10, ending::goodbye,
       "发送 照片/0011.jpg 失败：对方已结束配对。已保存 10 / 40 个文件。"},
      {"closed, all 3 read, 1 acknowledged", 3, 3, 1, ending::close,
       "发送 照片/0002.jpg 失败：对方已结束配对。已保存 1 / 3 个文件。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui = std::make_shared<recordingUI>();
    fs::remove_all(outbox.path() / pathFromUtf8("照片"));
    startResettable();
    startSending({photos(c.files)});
    ASSERT_TRUE(next().has_value());  // the list
    put(frameAnswer, "yes");
    for (std::size_t i = 0; i < c.read; ++i) ASSERT_EQ(readOneFile().second, sha256Hex("x")) << i;
    receipts(c.acknowledged);
    // The rest went out without waiting (40 files are within the bound): reading it before the
    // close keeps the close clean, so no system drops the receipts in flight for a reset.
    for (std::size_t i = c.read; i < c.files; ++i) ASSERT_EQ(readOneFile().second, sha256Hex("x"));
    if (c.how == ending::goodbye) put(frameEnd, "");
    conn->reset = c.how == ending::reset;
    ASSERT_TRUE(peer->Close().has_value());
    const auto o = outcome();
    EXPECT_TRUE(o.mustReset);
    EXPECT_TRUE(o.tellsEnd);
    ASSERT_TRUE(o.failure.has_value());
    EXPECT_EQ(o.failure->text(), c.failure);
    EXPECT_TRUE(ui->completions().empty());
    s->close();
    (void)end();
  }
}

// --- receiving in protocol 2 --------------------------------------------------------------------

// Every entry below `dir`, as relative paths with "/" after folders.
std::vector<std::string> entriesBelow(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string name = utf8FromPath(fs::relative(e.path(), dir));
    std::ranges::replace(name, '\\', '/');
    found.push_back(name + (e.is_directory() ? "/" : ""));
  }
  std::ranges::sort(found);
  return found;
}

class treeReceiver : public rawPeer {
 protected:
  void SetUp() override {
    start({}, protocol2);
    acceptInto();
  }
  void putFile(const std::string& content) {
    if (!content.empty()) put(frameChunk, content);
    put(frameDigest, sha256Hex(content));
  }
  static std::vector<std::string> tree(const fs::path& dir) { return entriesBelow(dir); }
};

std::string entry(const std::string& name, std::int64_t size) {
  return R"({"Name":")" + name + R"(","Size":)" + std::to_string(size) + "}";
}

TEST_F(treeReceiver, hostilePathsAreRefusedAndNothingIsWritten) {
  std::string deep;
  for (int i = 0; i < 33; ++i) deep += "d/";
  deep += "f";
  const struct {
    const char* what;
    std::string name;
    std::int64_t size;
  } cases[] = {
      {"parent", "../a.txt", 1},
      {"parent inside", "a/../../b.txt", 1},
      {"absolute", "/etc/passwd", 1},
      {"backslash", R"(a\\b.txt)", 1},
      {"drive", "C:/a.txt", 1},
      {"device component", "a/CON/b.txt", 1},
      {"device as a folder", "aux/b.txt", 1},
      {"device as the file", "a/b/NUL", 1},
      {"empty component", "a//b.txt", 1},
      {"dot component", "a/./b.txt", 1},
      {"only a mark", "/", 0},
      {"33 components", deep, 1},
      {"folder with a size", "a/", 1},
      {"trailing space component", "a /b", 1},
      {"direction control in a folder", "a\u202E/b", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start({}, protocol2);
    put(frameFileList, "[" + entry("ok.txt", 1) + "," + entry(c.name, c.size) + "]");
    expectEnd("收到无效的文件名或文件大小。");
    EXPECT_TRUE(tree(inbox.path()).empty());
  }
  EXPECT_TRUE(ui->asked().empty());
}

TEST_F(treeReceiver, theLimitsOfAListAreItsEntriesAndItsLength) {
  std::string many = "[" + entry("f", 0);
  for (std::size_t i = 1; i <= protocol2.maxEntries; ++i) many += "," + entry("f", 0);
  many += "]";
  put(frameFileList, many);
  expectEnd("收到无效的文件清单。");

  start({}, protocol2);
  put(headerOnly(frameFileList, static_cast<std::uint32_t>(protocol2.maxListBytes + 1)));
  expectEnd("收到无效的数据块。");
  EXPECT_TRUE(tree(inbox.path()).empty());
}

TEST_F(treeReceiver, aListLongerThanProtocol1AllowsIsAsked) {
  std::string many = "[" + entry("d/", 0);
  for (int i = 0; i < 20'000; ++i) many += "," + entry("d/" + std::to_string(i), 0);
  many += "]";
  ASSERT_GT(many.size(), receiveBufferSize);
  ui->answerWith(recordingUI::reply::decline);
  put(frameFileList, many);
  expectFrame(frameAnswer, "no");
  ASSERT_EQ(ui->asked().size(), 1u);
  EXPECT_EQ(ui->asked().front().size(), 20'001u);
}

TEST_F(treeReceiver, aTreeArrivesBesideAnExistingFolderOfTheSameName) {
  fs::create_directory(inbox.path() / pathFromUtf8("照片"));
  writeFile(inbox.path() / pathFromUtf8("照片") / "a.txt", "old");
  put(frameFileList, "[" + entry("照片/", 0) + "," + entry("照片/a.txt", 3) + "," +
                         entry("照片/空/", 0) + "," + entry("照片/子/b.txt", 1) + "," +
                         entry("top.txt", 1) + "]");
  expectFrame(frameAnswer, "yes");
  putFile("new");
  expectFrame(frameSaved, "");
  putFile("b");
  expectFrame(frameSaved, "");
  putFile("t");
  expectFrame(frameSaved, "");
  ASSERT_TRUE(eventually([&] { return ui->completions().size() == 1; }));
  EXPECT_EQ(ui->completions().front(), "接收完成 · 3 个文件已通过 SHA-256 校验");
  EXPECT_EQ(tree(inbox.path()),
            (std::vector<std::string>{"top.txt", "照片 (1)/", "照片 (1)/a.txt", "照片 (1)/子/",
                                      "照片 (1)/子/b.txt", "照片 (1)/空/", "照片/", "照片/a.txt"}));
  EXPECT_EQ(readFile(inbox.path() / pathFromUtf8("照片") / "a.txt"), "old");
  EXPECT_EQ(readFile(inbox.path() / pathFromUtf8("照片 (1)") / "a.txt"), "new");
}

TEST_F(treeReceiver, aLinkPlantedInTheSaveFolderIsNeverFollowed) {
  tempDir outside;
  std::error_code noLinks;
  fs::create_directory_symlink(outside.path(), inbox.path() / pathFromUtf8("照片"), noLinks);
  if (noLinks) GTEST_SKIP() << "this system makes no links: " << noLinks.message();
  writeFile(inbox.path() / "file", "x");
  fs::create_symlink(outside.path() / "target", inbox.path() / "dangling");
  put(frameFileList, "[" + entry("照片/a.txt", 1) + "," + entry("file/b.txt", 1) + "," +
                         entry("dangling/c.txt", 1) + "]");
  expectFrame(frameAnswer, "yes");
  for (int i = 0; i < 3; ++i) {
    putFile("n");
    expectFrame(frameSaved, "");
  }
  ASSERT_TRUE(eventually([&] { return ui->completions().size() == 1; }));
  EXPECT_TRUE(tree(outside.path()).empty());
  EXPECT_EQ(readFile(inbox.path() / pathFromUtf8("照片 (1)") / "a.txt"), "n");
  EXPECT_EQ(readFile(inbox.path() / "file (1)" / "b.txt"), "n");
  EXPECT_EQ(readFile(inbox.path() / "dangling (1)" / "c.txt"), "n");
  EXPECT_EQ(readFile(inbox.path() / "file"), "x");
}

// A folder is made new wherever it is: one whose name a file of the batch took is numbered.
TEST_F(treeReceiver, aFolderWhoseNameAFileTookIsNumbered) {
  put(frameFileList, "[" + entry("T/x", 1) + "," + entry("T/x/y", 1) + "]");
  expectFrame(frameAnswer, "yes");
  putFile("1");
  expectFrame(frameSaved, "");
  putFile("2");
  expectFrame(frameSaved, "");
  ASSERT_TRUE(eventually([&] { return ui->completions().size() == 1; }));
  EXPECT_EQ(tree(inbox.path()), (std::vector<std::string>{"T/", "T/x", "T/x (1)/", "T/x (1)/y"}));
}

// On a volume that ignores letter case "Photos" and "photos" are one name: the second folder is
// then a new "photos (1)", at the top as below it; elsewhere they are two folders. Either way
// every file arrives.
TEST_F(treeReceiver, foldersThatDifferInCaseNeverMix) {
  put(frameFileList, "[" + entry("Photos/a", 1) + "," + entry("photos/a", 1) + "," +
                         entry("T/Sub/b", 1) + "," + entry("T/sub/b", 1) + "]");
  expectFrame(frameAnswer, "yes");
  for (const char* content : {"1", "2", "3", "4"}) {
    putFile(content);
    expectFrame(frameSaved, "");
  }
  ASSERT_TRUE(eventually([&] { return ui->completions().size() == 1; }));
  const auto found = tree(inbox.path());
  const bool caseBlind = fs::exists(inbox.path() / "PHOTOS");
  const std::vector<std::string> expected =
      caseBlind ? std::vector<std::string>{"Photos/",     "Photos/a",    "T/",
                                           "T/Sub/",      "T/Sub/b",     "T/sub (1)/",
                                           "T/sub (1)/b", "photos (1)/", "photos (1)/a"}
                : std::vector<std::string>{"Photos/", "Photos/a", "T/",      "T/Sub/",  "T/Sub/b",
                                           "T/sub/",  "T/sub/b",  "photos/", "photos/a"};
  EXPECT_EQ(found, expected);
}

std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// A name longer than the volume holds is fitted by one rule wherever it stands, a folder below
// the top included; names that end up alike are numbered. 300 characters are more than any
// volume holds: 255 ASCII characters fit everywhere; 300 Chinese characters (900 bytes, as a
// Windows sender may send them) fit as 85 in Linux's 255 bytes. (Under Wine the host's byte
// limit lies beneath Windows' 255 units, so there the Chinese case cannot show Windows; and the
// standard library lists no folder whose path passes 260 characters, so the folders are listed
// one by one.)
TEST_F(treeReceiver, everyComponentIsFittedToTheVolumeAndNumbered) {
  const struct {
    std::string character;
    std::size_t fitted, numbered;  // characters kept, alone and before " (n)"
  } cases[] = {
      {"x", 255, 116},  // 116 + " (1)" is 120 characters
#ifndef _WIN32
      {"长", 85, 83},  // 83 * 3 + " (1)" is 253 bytes
#endif
  };
  std::vector<std::string> atTop;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    const std::string long300 = repeated(c.character, 300);
    const std::string top = "T" + c.character;
    put(frameFileList, "[" + entry(top + "/" + long300 + "/a.txt", 1) + "," +
                           entry(top + "/" + long300 + "甲/b.txt", 1) + "," +
                           entry(top + "/" + long300 + "乙", 1) + "," +
                           entry(long300 + "/c.txt", 1) + "]");
    expectFrame(frameAnswer, "yes");
    for (const char* content : {"a", "b", "z", "c"}) {
      putFile(content);
      expectFrame(frameSaved, "");
    }
    const std::size_t batches = atTop.empty() ? 1 : 2;
    ASSERT_TRUE(eventually([&] { return ui->completions().size() == batches; }));
    const std::string fitted = repeated(c.character, c.fitted);
    const std::string numbered = repeated(c.character, c.numbered);
    atTop.insert(atTop.end(), {top, fitted});
    std::ranges::sort(atTop);
    EXPECT_EQ(namesIn(inbox.path()), atTop);
    const fs::path below = inbox.path() / pathFromUtf8(top);
    std::vector<std::string> inTop = {fitted, numbered + " (1)", numbered + " (2)"};
    std::ranges::sort(inTop);
    EXPECT_EQ(namesIn(below), inTop);
    EXPECT_EQ(readFile(below / pathFromUtf8(numbered + " (1)") / "b.txt"), "b");
    EXPECT_EQ(readFile(below / pathFromUtf8(numbered + " (2)")), "z");
#ifndef _WIN32
    EXPECT_EQ(readFile(below / pathFromUtf8(fitted) / "a.txt"), "a");
    EXPECT_EQ(readFile(inbox.path() / pathFromUtf8(fitted) / "c.txt"), "c");
#endif
  }
}

TEST_F(treeReceiver, theSameFolderTwiceInOneBatchIsOneFolderWithNumberedFiles) {
  put(frameFileList, "[" + entry("D/a", 1) + "," + entry("D/a", 1) + "]");
  expectFrame(frameAnswer, "yes");
  putFile("1");
  expectFrame(frameSaved, "");
  putFile("2");
  expectFrame(frameSaved, "");
  ASSERT_TRUE(eventually([&] { return ui->completions().size() == 1; }));
  EXPECT_EQ(tree(inbox.path()), (std::vector<std::string>{"D/", "D/a", "D/a (1)"}));
}

// Two sessions that paired in protocol 2.
class protocol2Pair : public ::testing::Test {
 protected:
  void SetUp() override {
    auto conns = socketPair();
    ASSERT_TRUE(conns.has_value());
    receiverUI->answerWith(recordingUI::reply::accept, utf8FromPath(inbox.path()));
    sender = makeSession(conns->first, protocol2, senderUI);
    receiver = makeSession(conns->second, protocol2, receiverUI);
    receiverUI->sessionDone = &receiver->done();
    a = std::async(std::launch::async, [s = sender] { return s->run(); });
    b = std::async(std::launch::async, [s = receiver] { return s->run(); });
  }
  void TearDown() override {
    sender->close();
    receiver->close();
  }
  void expectSent(const std::vector<std::string>& paths) {
    const auto o = sender->send(paths);
    EXPECT_FALSE(o.failure.has_value()) << o.failure->text();
    ASSERT_TRUE(eventually([&] { return !receiverUI->completions().empty(); }));
  }

  tempDir outbox, inbox;
  std::shared_ptr<recordingUI> senderUI = std::make_shared<recordingUI>();
  std::shared_ptr<recordingUI> receiverUI = std::make_shared<recordingUI>();
  std::shared_ptr<session> sender, receiver;
  std::future<error> a, b;
};

TEST_F(protocol2Pair, aBatchOfSmallFilesArrivesWholeAndInOrder) {
  std::vector<std::string> paths;
  for (unsigned i = 0; i < 200; ++i) {
    const auto path = outbox.path() / ("f" + std::to_string(i));
    writeFile(path, pattern(i * 997, i));
    paths.push_back(utf8FromPath(path));
  }
  expectSent(paths);
  for (unsigned i = 0; i < 200; ++i) {
    EXPECT_EQ(readFile(inbox.path() / ("f" + std::to_string(i))), pattern(i * 997, i));
  }
}

TEST_F(protocol2Pair, anEmptyFolderAloneArrives) {
  fs::create_directories(outbox.path() / "e" / "f");
  expectSent({utf8FromPath(outbox.path() / "e")});
  EXPECT_EQ(entriesBelow(inbox.path()), (std::vector<std::string>{"e/", "e/f/"}));
  EXPECT_EQ(receiverUI->completions(),
            std::vector<std::string>{"接收完成 · 0 个文件已通过 SHA-256 校验"});
}

// One bar for the batch: each report names the file in flight by its path in the batch, and
// counts the bytes of the whole batch from the batch's start.
TEST_F(protocol2Pair, progressCountsTheWholeBatch) {
  fs::create_directory(outbox.path() / "d");
  for (const char* name : {"a", "b", "c"})
    writeFile(outbox.path() / "d" / name, pattern(300'000, 5));
  expectSent({utf8FromPath(outbox.path() / "d")});
  for (const auto& [ui, label] : {std::pair{senderUI, "发送"}, std::pair{receiverUI, "接收"}}) {
    SCOPED_TRACE(label);
    std::int64_t last = -1;
    std::set<std::string> named;
    std::set<timePoint> starts;
    for (const progressReport& r : ui->reports()) {
      if (r.label != label) continue;
      EXPECT_EQ(r.file.Size, 900'000);
      EXPECT_GE(r.done, last);
      last = r.done;
      named.insert(r.file.Name);
      starts.insert(r.start);
    }
    EXPECT_EQ(last, 900'000);
    EXPECT_TRUE(named.contains("d/c")) << "the last file names the last report";
    EXPECT_EQ(starts.size(), 1u);
  }
}

TEST_F(protocol2Pair, aFolderArrivesAsATreeWithItsEmptyFolders) {
  const fs::path root = outbox.path() / pathFromUtf8("照片");
  fs::create_directories(root / pathFromUtf8("空/更空"));
  fs::create_directories(root / pathFromUtf8("子"));
  writeFile(root / pathFromUtf8("子/b.txt"), "b");
  writeFile(root / "a.txt", pattern(600'000, 2));
  writeFile(outbox.path() / pathFromUtf8("单独.txt"), "s");
  std::error_code noLinks;  // a link inside a folder is not followed, where links can be made
  fs::create_directory_symlink(outbox.path(), root / pathFromUtf8("环"), noLinks);
  expectSent({utf8FromPath(root), utf8FromPath(outbox.path() / pathFromUtf8("单独.txt"))});
  EXPECT_EQ(entriesBelow(inbox.path()),
            (std::vector<std::string>{"单独.txt", "照片/", "照片/a.txt", "照片/子/",
                                      "照片/子/b.txt", "照片/空/", "照片/空/更空/"}));
  EXPECT_EQ(readFile(inbox.path() / pathFromUtf8("照片") / "a.txt"), pattern(600'000, 2));
  // The link left out is told.
  EXPECT_EQ(senderUI->completions(),
            std::vector<std::string>{noLinks ? "发送完成 · 3 个文件已通过 SHA-256 校验"
                                             : "发送完成 · 3 个文件已通过 SHA-256 校验 · "
                                               "已跳过文件夹中的 1 个链接"});
  // The question listed every entry; the screens summarise it per top-level entry.
  ASSERT_EQ(receiverUI->asked().size(), 1u);
  const auto items = summarise(receiverUI->asked().front());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "照片");
  EXPECT_TRUE(items[0].folder);
  EXPECT_EQ(items[0].files, 2u);
  EXPECT_EQ(items[0].bytes, 600'001);
  EXPECT_EQ(items[1].name, "单独.txt");
  EXPECT_FALSE(items[1].folder);
}

}  // namespace
}  // namespace sail::testing
