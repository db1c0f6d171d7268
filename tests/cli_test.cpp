#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "app/cli/batch.h"
#include "app/cli/choices.h"
#include "app/cli/console.h"
#include "app/cli/lines.h"
#include "app/cli/options.h"
#include "app/cli/run.h"
#include "app/cli/terminal_ui.h"
#include "base/system_words.h"
#include "bluetooth/bluetooth.h"
#include "pairing/guest.h"
#include "session/frames.h"
#include "session/texts.h"
#include "tests/app_fakes.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

using namespace sail::cli;

// Reads arriving in arbitrary pieces become the same lines on every platform.
TEST(lineBuffer, cutsPiecesIntoLines) {
  struct lineCase {
    std::vector<std::string> pieces;
    std::vector<std::string> whileOpen;  // lines taken before the input ends
    std::vector<std::string> atEnd;      // lines taken once it has ended
  };
  const std::vector<lineCase> cases = {
      {{"yes\n"}, {"yes"}, {}},
      {{"y", "es\r", "\nno\n"}, {"yes", "no"}, {}},
      {{"\n\r\n"}, {"", ""}, {}},
      {{"a\rb\n"}, {"a\rb"}, {}},
      {{"first\nlast"}, {"first"}, {"last"}},
      {{"cut\r"}, {}, {"cut\r"}},
      {{""}, {}, {}},
  };
  for (const auto& c : cases) {
    lineBuffer buffer;
    for (const auto& piece : c.pieces) buffer.append(piece);
    std::vector<std::string> open;
    while (auto line = buffer.take(false)) open.push_back(*line);
    std::vector<std::string> ended;
    while (auto line = buffer.take(true)) ended.push_back(*line);
    EXPECT_EQ(open, c.whileOpen) << c.pieces.front();
    EXPECT_EQ(ended, c.atEnd) << c.pieces.front();
  }
}

result<options> parse(std::vector<std::string> args) {
  return parseArguments(args);
}

// The usage text names no system: its settings are "系统设置" on every platform.
TEST(cliArguments, usageNamesNoSystem) {
  EXPECT_EQ(usageText.find("Windows"), std::string_view::npos) << usageText;
  EXPECT_NE(usageText.find("系统设置"), std::string_view::npos) << usageText;
}

TEST(cliArguments, readsBothCommands) {
  auto hosting = parse({"host", "--mode", "hotspot", "a.txt", "--accept", "--dir=/tmp/in", "b"});
  ASSERT_TRUE(hosting.has_value()) << hosting.error().text();
  EXPECT_EQ(hosting->cmd, command::host);
  EXPECT_EQ(hosting->mode, connectionMode::modeHotspot);
  EXPECT_EQ(hosting->files, (std::vector<std::string>{"a.txt", "b"}));
  EXPECT_EQ(hosting->dir, "/tmp/in");
  EXPECT_TRUE(hosting->accept);
  EXPECT_FALSE(hosting->once);

  auto plain = parse({"host"});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->mode, connectionMode::modeLAN);
  EXPECT_TRUE(plain->files.empty());

  auto joining = parse({"join", "-", "--once", "x", "--", "--odd-name"});
  ASSERT_TRUE(joining.has_value()) << joining.error().text();
  EXPECT_EQ(joining->cmd, command::join);
  EXPECT_EQ(joining->key, "-");
  EXPECT_TRUE(joining->once);
  EXPECT_EQ(joining->files, (std::vector<std::string>{"x", "--odd-name"}));

  auto wired = parse({"host", "--mode=ethernet", "--listen", "127.0.0.1"});
  ASSERT_TRUE(wired.has_value());
  EXPECT_EQ(wired->mode, connectionMode::modeEthernet);
  EXPECT_EQ(wired->listen, "127.0.0.1");

  auto radio = parse({"host", "--mode", "bluetooth"});
  ASSERT_TRUE(radio.has_value()) << radio.error().text();
  EXPECT_EQ(radio->mode, connectionMode::modeBluetooth);

  EXPECT_TRUE(parse({"--help"})->help);
  EXPECT_TRUE(parse({"join", "-h"})->help);
}

TEST(cliArguments, refusesWhatItCannotRun) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"send"},
      {"join"},
      {"join", "--accept"},
      {"host", "--mode", "radio"},
      {"host", "--mode"},
      {"join", "KEY", "--mode", "lan"},
      {"join", "KEY", "--listen", "127.0.0.1"},
      {"host", "--verbose"},
      {"host", "--dir="},
  };
  for (const auto& args : cases) {
    const auto parsed = parse(args);
    EXPECT_FALSE(parsed.has_value()) << ::testing::PrintToString(args);
    if (!parsed) {
      EXPECT_FALSE(parsed.error().text().empty());
    }
  }
}

TEST(cliPrompt, onlyYesAccepts) {
  for (const char* yes : {"y", "Y", "yes", " YES \r", "\tYes"}) EXPECT_TRUE(acceptsBatch(yes));
  for (const char* no : {"", "n", "no", "yep", "y y", "是"}) EXPECT_FALSE(acceptsBatch(no));
}

TEST(cliTexts, batchAndProgressLines) {
  EXPECT_EQ(batchText({{"a.txt", 1536}, {"b\x7f", 3}}),
            "对方请求发送 2 个文件。\n  a.txt · 1.5 KiB\n  b\uFFFD · 3 B");
  EXPECT_EQ(printable("x\xC2\x9B[2Jy\xC2\xA0z"), "x\uFFFD[2Jy\xC2\xA0z");
  EXPECT_EQ(printable("/tmp/发票\u202Efdp.exe"), "/tmp/发票<U+202E>fdp.exe");
  EXPECT_EQ(progressLine("发送", {"a.bin", 8 << 20}, 1 << 20, 0.5),
            "发送 · a.bin   12.5%   1.0 MiB / 8.0 MiB   ·   2.0 MiB/s   ·   剩余 4s");
  EXPECT_EQ(progressLine("等待对方确认", {"3 个文件", 0}, 0, 1.0),
            "等待对方确认 · 3 个文件   等待确认或校验");
}

TEST(cliConsole, rewritesProgressInPlaceOnlyOnATerminal) {
  std::string written;
  console term([&](std::string_view t) { written += t; }, true);
  term.progress("p1");
  term.progress("p2");
  term.line("done");
  EXPECT_EQ(written, "\rp1\x1b[K\rp2\x1b[K\r\x1b[Kdone\n");
  written.clear();
  console plain([&](std::string_view t) { written += t; }, false);
  plain.progress("p1");
  plain.line("done");
  EXPECT_EQ(written, "p1\ndone\n");
}

// A peer's name reaches the console inside any text (an error line among them); whatever the
// text, no control character reaches the terminal, and the line breaks of the text stay.
TEST(cliConsole, everyLineIsMadePrintable) {
  std::string written;
  console plain([&](std::string_view t) { written += t; }, false);
  plain.line("连接已结束。\n接收 a\xC2\x9B[2J.txt 失败：EOF");
  plain.ask("b\x1b.txt？");
  plain.progress("接收 · c\x7f");
  EXPECT_EQ(written, "连接已结束。\n接收 a\uFFFD[2J.txt 失败：EOF\nb\uFFFD.txt？接收 · c\uFFFD\n");
}

// Typed answers; when none is left it waits for a stop like standard input would.
class typedLines final : public lineSource {
 public:
  explicit typedLines(std::deque<std::string> lines, bool endOfInput = false)
      : lines_(std::move(lines)), endOfInput_(endOfInput) {}
  std::optional<std::string> next(std::initializer_list<const waitable*> stops) override {
    if (!lines_.empty()) {
      std::string line = lines_.front();
      lines_.pop_front();
      return line;
    }
    if (!endOfInput_) (void)waitAny(stops);
    return std::nullopt;
  }

 private:
  std::deque<std::string> lines_;
  bool endOfInput_;
};

struct uiFixture : ::testing::Test {
  // What the console wrote so far; the console writes from the session's threads.
  std::string seen() {
    std::lock_guard lock(mu);
    return written;
  }
  std::mutex mu;
  std::string written;
  console out{[this](std::string_view t) {
                std::lock_guard lock(mu);
                written += t;
              },
              false};
  // The command line's surroundings: the key goes to `keyOut`, messages to `out`, and the
  // machine is `machine`, whose address table is empty.
  cli::surroundings surroundingsFor(std::function<void(std::string_view)> keyOut) {
    cli::surroundings env;
    env.machine = &machine;
    env.out = std::move(keyOut);
    env.err = &out;
    return env;
  }
  fakeEnvironment machine;
  tempDir dir;
  const std::vector<fileInfo> batch{{"a.txt", 10}};
};

TEST_F(uiFixture, asksAndHonoursTheAnswer) {
  typedLines answers({"y", "no"});
  terminalUI ui(out, &answers, {false, utf8FromPath(dir.path())});
  const auto yes = ui.receive(batch);
  EXPECT_TRUE(yes.accepted);
  EXPECT_EQ(yes.directory, utf8FromPath(dir.path()));
  EXPECT_NE(seen().find("接收这些文件吗？[y/N] "), std::string::npos) << seen();
  EXPECT_FALSE(ui.receive(batch).accepted);
}

TEST_F(uiFixture, declinesWithoutAnswerOrDirectory) {
  typedLines ended({}, /*endOfInput=*/true);
  EXPECT_FALSE(terminalUI(out, &ended, {false, utf8FromPath(dir.path())}).receive(batch).accepted);
  EXPECT_FALSE(terminalUI(out, nullptr, {false, utf8FromPath(dir.path())}).receive(batch).accepted);
  typedLines yes({"y"});
  EXPECT_FALSE(terminalUI(out, &yes, {false, ""}).receive(batch).accepted);
  EXPECT_FALSE(terminalUI(out, nullptr, {true, ""}).receive(batch).accepted);
  const auto auto_ = terminalUI(out, nullptr, {true, utf8FromPath(dir.path())}).receive(batch);
  EXPECT_TRUE(auto_.accepted);
  EXPECT_EQ(auto_.directory, utf8FromPath(dir.path()));
}

// A batch that cannot be saved in the save directory is declined by --accept with the reason,
// and the reason comes before the question otherwise; a batch larger than any disk is declined
// without a question.
TEST_F(uiFixture, aBatchThatCannotBeSavedIsNotAcceptedBlindly) {
  const std::string where = utf8FromPath(dir.path());
  const auto roomOf = [&](saveRoom room) {
    return [&, room](const std::string& asked) {
      EXPECT_EQ(asked, where);
      return room;
    };
  };
  const std::vector<fileInfo> big{{"big.bin", 3650722202}};
  const std::string full = "保存目录所在磁盘剩余 1.2 GiB，这批文件需要 3.4 GiB。";
  const std::string readOnly = "无法在保存目录中新建文件（没有写入权限，或磁盘只读）。";

  EXPECT_FALSE(
      terminalUI(out, nullptr, {true, where}, roomOf({true, 1288490189})).receive(big).accepted);
  EXPECT_NE(seen().find(full + "已拒绝接收。"), std::string::npos) << seen();
  EXPECT_EQ(seen().find("已自动接收"), std::string::npos) << seen();
  EXPECT_FALSE(terminalUI(out, nullptr, {true, where}, roomOf({false, std::nullopt}))
                   .receive(batch)
                   .accepted);
  EXPECT_NE(seen().find(readOnly + "已拒绝接收。"), std::string::npos) << seen();
  EXPECT_TRUE(
      terminalUI(out, nullptr, {true, where}, roomOf({true, 1u << 30})).receive(batch).accepted);

  typedLines yes({"y"});
  EXPECT_TRUE(
      terminalUI(out, &yes, {false, where}, roomOf({true, 1288490189})).receive(big).accepted);
  EXPECT_NE(seen().find(full + "\n接收这些文件吗？[y/N] "), std::string::npos) << seen();

  typedLines unused({"y"});
  const std::vector<fileInfo> huge{{"huge.bin", std::numeric_limits<std::int64_t>::max()}};
  EXPECT_FALSE(terminalUI(out, &unused, {false, where}, roomOf({})).receive(huge).accepted);
  EXPECT_NE(seen().find("这批文件共 8.0 EiB，超出任何磁盘的容量，已拒绝接收。"), std::string::npos)
      << seen();
  EXPECT_EQ(unused.next({}), std::optional<std::string>("y")) << "asked about it";
}

TEST_F(uiFixture, sessionEndReleasesTheQuestion) {
  typedLines silent({});
  terminalUI ui(out, &silent, {false, utf8FromPath(dir.path())});
  signal done;
  ui.attach(done);
  bool asked = false;
  {
    std::jthread ender([&] {
      asked = eventually([&] { return seen().find("[y/N]") != std::string::npos; });
      done.fire();
    });
    EXPECT_FALSE(ui.receive(batch).accepted);
  }
  EXPECT_TRUE(asked) << "the question was never asked: " << seen();
}

TEST_F(uiFixture, reportsTheEndOfEachBatch) {
  terminalUI ui(out, nullptr, {true, utf8FromPath(dir.path())});
  const auto declinedEnd = ui.nextIncomingEnd();
  terminalUI refusing(out, nullptr, {false, utf8FromPath(dir.path())});
  const auto refusedEnd = refusing.nextIncomingEnd();
  EXPECT_FALSE(refusing.receive(batch).accepted);
  EXPECT_TRUE(refusedEnd->fired());

  EXPECT_TRUE(ui.receive(batch).accepted);
  // The ends of outgoing batches, even while an incoming one is in hand, end nothing incoming.
  for (const batchEnd outgoing : {batchEnd::sent, batchEnd::declined, batchEnd::peerBusy}) {
    ui.complete(outgoing, "发送的结果");
  }
  EXPECT_FALSE(declinedEnd->fired());
  EXPECT_FALSE(ui.firstBatchReceived().fired());
  EXPECT_TRUE(ui.incomingInProgress());
  ui.complete(batchEnd::received, "接收完成 · 1 个文件已通过 SHA-256 校验");
  EXPECT_TRUE(declinedEnd->fired());
  EXPECT_TRUE(ui.firstBatchReceived().fired());
  EXPECT_FALSE(ui.incomingInProgress());
}

// One scripted send: how it ends; the batch ends that are not failures are reported to the UI.
struct scriptedSend {
  batchEnd kind;
  std::string text;
};
const scriptedSend busyHere{batchEnd::busyHere, texts::busyHere};
const scriptedSend peerBusy{batchEnd::peerBusy, texts::peerBusy};
const scriptedSend declined{batchEnd::declined, texts::declined};

// A session whose sends end as scripted, in turn, and then succeed.
class scriptedSession final : public session {
 public:
  scriptedSession(terminalUI& ui, std::vector<scriptedSend> script)
      : ui_(ui), script_(std::move(script)) {}
  void close() override { done_.fire(); }
  error run() override { return closedError(); }
  sendOutcome send(const std::vector<std::string>&) override {
    const auto i = static_cast<std::size_t>(calls++);
    const scriptedSend step =
        i < script_.size() ? script_[i] : scriptedSend{batchEnd::sent, "发送完成"};
    if (step.kind == batchEnd::busyHere || step.kind == batchEnd::failed) {
      return {.kind = step.kind, .mustReset = false, .failure = error::plain(step.text)};
    }
    ui_.complete(step.kind, step.text);
    return {.kind = step.kind, .mustReset = false, .failure = std::nullopt};
  }
  const signal& done() const override { return done_; }
  std::atomic<int> calls{0};

 private:
  terminalUI& ui_;
  std::vector<scriptedSend> script_;
  signal done_;
};

TEST_F(uiFixture, waitsForTheIncomingBatchBeforeSending) {
  terminalUI ui(out, nullptr, {true, utf8FromPath(dir.path())});
  EXPECT_TRUE(ui.receive(batch).accepted);  // an incoming batch is being received
  scriptedSession s(ui, {busyHere, busyHere});
  std::optional<sendOutcome> outcome;
  std::jthread sender([&] { outcome = sendBatch(s, ui, {"f"}, command::host, token{}); });
  ASSERT_TRUE(eventually([&] { return s.calls.load() == 1; }));
  ui.complete(batchEnd::received, "接收完成 · 1 个文件已通过 SHA-256 校验");
  sender.join();  // the second refusal comes after the batch ended: retried after a pause
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->kind, batchEnd::sent);
  EXPECT_EQ(s.calls.load(), 3);
}

TEST_F(uiFixture, bothSidesRetryABatchThePeerWasTooBusyFor) {
  for (const command role : {command::host, command::join}) {
    terminalUI ui(out, nullptr, {true, utf8FromPath(dir.path())});
    scriptedSession s(ui, {peerBusy, peerBusy});
    const auto outcome = sendBatch(s, ui, {"f"}, role, token{});
    EXPECT_EQ(outcome.kind, batchEnd::sent);
    EXPECT_EQ(s.calls.load(), 3);
  }
}

TEST_F(uiFixture, declinedOrAbandonedBatchesAreFailures) {
  terminalUI ui(out, nullptr, {true, utf8FromPath(dir.path())});
  scriptedSession refusing(ui, {declined});
  const auto refused = sendBatch(refusing, ui, {"f"}, command::host, token{});
  EXPECT_EQ(refused.kind, batchEnd::declined);
  EXPECT_EQ(refusing.calls.load(), 1);

  scriptedSession busy(ui, {peerBusy});
  busy.close();  // the session ends while the guest waits for its turn
  const auto gaveUp = sendBatch(busy, ui, {"f"}, command::join, token{});
  EXPECT_EQ(gaveUp.kind, batchEnd::peerBusy);
  EXPECT_EQ(busy.calls.load(), 1);
}

// A host whose firewall keeps guests out says why and prints the command that mends it, or, where
// no command can be built safely (a "%" in the program's path), what an administrator can do;
// the facts are asked for the addresses in its key.
TEST_F(uiFixture, aBlockedHostSaysWhyAndHowAnAdministratorMendsIt) {
  const std::string blocked = "可用地址：127.0.0.1。请将密钥发送给对方。\n对方无法连接本机：" +
                              std::string(words::firewall) +
                              "在公用网络（127.0.0.1）上没有允许帆影速递的规则。\n";
  const std::pair<const char*, std::string> cases[] = {
      {R"(C:\帆影\sail-courier-cli.exe)",
       "有管理员权限的用户可运行：netsh advfirewall firewall add rule name=\"帆影速递\" "
       "dir=in action=allow program=\"C:\\帆影\\sail-courier-cli.exe\" enable=yes "
       "profile=public protocol=tcp\n"},
      {R"(C:\100%\sail-courier-cli.exe)", "有管理员权限的用户可在" + std::string(words::firewall) +
                                              "的入站规则中添加允许帆影速递的规则。\n"},
  };
  for (const auto& [program, mend] : cases) {
    SCOPED_TRACE(program);
    {
      std::lock_guard lock(mu);
      written.clear();
    }
    options opts;
    opts.cmd = command::host;
    opts.listen = "127.0.0.1";
    const canceller stop = canceller::derive(token{});
    // The key is out: no guest comes.
    cli::surroundings env = surroundingsFor([&](std::string_view) { stop.cancel(); });
    fakeEnvironment firewalled;
    env.machine = &firewalled;
    reachFacts facts;
    facts.addresses = {{ipv4(127, 0, 0, 1), networkCategory::publicNetwork}};
    facts.publicNetwork = profileState{};
    facts.rules = std::vector<programRule>{};
    firewalled.setFacts(facts);
    firewalled.command = [path = std::string(program)](const firewallFix& fix) {
      const std::string arguments = netshArguments(fix, path);
      return arguments.empty() ? arguments : "netsh " + arguments;
    };
    EXPECT_EQ(run(opts, env, stop.tok()), exitFailure);
    EXPECT_EQ(firewalled.checkedAddresses(), std::vector{ipv4(127, 0, 0, 1)});
    EXPECT_NE(seen().find(blocked + mend), std::string::npos) << seen();
  }
}

// The command line as host on loopback, sending one file to a guest that this test plays frame
// by frame over the paired connection.
class cliSendingTo : public uiFixture {
 protected:
  // Runs the host with `files` until it returns, while `peer` plays the guest's part.
  int hostSending(std::vector<std::string> files, const std::function<void(connection&)>& peer) {
    options opts;
    opts.once = true;
    opts.files = std::move(files);
    return host(std::move(opts), nullptr, peer);
  }
  // Runs the host with `opts`, listening on loopback and saving into `dir`, and `input` as its
  // standard input, until it returns, while `peer` plays the guest's part.
  int host(options opts, lineSource* input, const std::function<void(connection&)>& peer) {
    opts.cmd = command::host;
    opts.listen = "127.0.0.1";
    opts.dir = utf8FromPath(dir.path());
    {
      std::lock_guard lock(keyMu);
      key.clear();
    }
    cli::surroundings env = surroundingsFor([this](std::string_view t) {
      std::lock_guard lock(keyMu);
      key += t;
    });
    env.input = input;
    const canceller stop = canceller::derive(token{});
    std::jthread guest([&] {
      const bool keyShown = eventually([&] { return keyText().ends_with('\n'); });
      auto inv = keyShown ? parseCode(keyText()) : fail(std::string("no key"));
      pairingOptions joining;
      joining.protocols = spokenProtocolIDs();
      joining.interfaces = [this] { return machine.interfaces(); };
      auto joined = inv ? joinPair(stop.tok(), *inv, joining) : result<paired>(fail(inv.error()));
      if (!joined) {
        ADD_FAILURE() << joined.error().text();
        stop.cancel();
        return;
      }
      peer(*joined->conn);
      (void)joined->conn->Close();
    });
    return run(opts, env, stop.tok());
  }
  std::string keyText() {
    std::lock_guard lock(keyMu);
    return key;
  }
  std::string file(const std::string& name) {
    writeFile(dir.path() / name, "content");
    return utf8FromPath(dir.path() / name);
  }
  std::size_t count(const std::string& text) {
    const std::string all = seen();
    std::size_t n = 0;
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }

  std::mutex keyMu;
  std::string key;
};

// Reads frames until one of `type`; false when the connection ends first.
bool readUntil(connection& conn, frameType type) {
  std::vector<std::byte> buffer(receiveBufferSize);
  (void)conn.SetReadDeadline(clock::now() + std::chrono::seconds(20));
  for (;;) {
    auto f = readFrame(conn, buffer);
    if (!f) return false;
    if (f->type == type) return true;
  }
}

void answer(connection& conn, std::string_view text, frameType type = frameAnswer) {
  EXPECT_TRUE(writeFrame(conn, type, asBytes(text)).has_value());
}

TEST_F(cliSendingTo, aProtocolErrorOfThePeerIsWhatTheUserReads) {
  struct peerFault {
    std::string name;
    std::function<void(connection&)> play;
    std::string shown;
  };
  const std::vector<peerFault> cases = {
      {"answer of 17 bytes",
       [](connection& c) {
         ASSERT_TRUE(readUntil(c, frameFileList));
         answer(c, std::string(17, 'y'));
         (void)readUntil(c, frameEnd);  // until the host closes
       },
       "连接已结束。\n收到无效的传输确认。\n"},
      {"receipt with a payload",
       [](connection& c) {
         ASSERT_TRUE(readUntil(c, frameFileList));
         answer(c, "yes");
         ASSERT_TRUE(readUntil(c, frameDigest));
         answer(c, "x", frameSaved);
         (void)readUntil(c, frameEnd);
       },
       "发送 a.txt 失败：收到意外的保存回执。配对已结束。已保存 0 / 1 个文件。\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(mu);
      written.clear();
    }
    EXPECT_EQ(hostSending({file("a.txt")}, c.play), exitFailure);
    EXPECT_TRUE(seen().ends_with(c.shown)) << seen();
    EXPECT_EQ(seen().find("context canceled"), std::string::npos) << seen();
    EXPECT_EQ(seen().find("use of closed network connection"), std::string::npos) << seen();
  }
}

// Our own guest pairs in protocol 2, so a folder named on the command line goes as a tree.
TEST_F(cliSendingTo, aFolderGoesAsATreeToAProtocol2Peer) {
  const std::filesystem::path photos = dir.path() / pathFromUtf8("照片");
  std::filesystem::create_directories(photos / pathFromUtf8("空"));
  writeFile(photos / "a.txt", "a");
  std::string list;
  const int status = hostSending({utf8FromPath(photos)}, [&](connection& c) {
    std::vector<std::byte> buffer(receiveBufferSize);
    (void)c.SetReadDeadline(clock::now() + std::chrono::seconds(20));
    auto f = readFrame(c, buffer);
    ASSERT_TRUE(f.has_value());
    list.assign(reinterpret_cast<const char*>(f->payload.data()), f->payload.size());
    answer(c, "no");
    (void)readUntil(c, frameEnd);
  });
  EXPECT_EQ(status, exitFailure);
  EXPECT_EQ(list, R"([{"Name":"照片/","Size":0},{"Name":"照片/a.txt","Size":1},)"
                  R"({"Name":"照片/空/","Size":0}])");
}

// A peer that leaves with files of the batch outstanding: the user reads once which file it was
// saving and how many it saved, and the run fails.
TEST_F(cliSendingTo, aBatchCutShortSaysWhatArrived) {
  const int status = hostSending({file("a.txt"), file("b.txt")}, [](connection& c) {
    ASSERT_TRUE(readUntil(c, frameFileList));
    answer(c, "yes");
    ASSERT_TRUE(readUntil(c, frameDigest));
    answer(c, "", frameSaved);
    ASSERT_TRUE(readUntil(c, frameDigest));
  });
  EXPECT_EQ(status, exitFailure);
  EXPECT_TRUE(seen().ends_with("发送 b.txt 失败：对方已结束配对。已保存 1 / 2 个文件。\n"))
      << seen();
  EXPECT_EQ(count("对方已结束配对"), 1u) << seen();
}

TEST_F(cliSendingTo, aDeclinedBatchIsReportedOnceAndFails) {
  const int status = hostSending({file("a.txt")}, [](connection& c) {
    ASSERT_TRUE(readUntil(c, frameFileList));
    answer(c, "no");
    (void)readUntil(c, frameEnd);
  });
  EXPECT_EQ(status, exitFailure);
  EXPECT_EQ(count("对方拒绝了传输"), 1u) << seen();
}

// A user who does not answer: waits for the question to end, but answers No once 20 seconds are
// up, so that a question that never ends still lets the test finish.
class silentUser final : public lineSource {
 public:
  std::optional<std::string> next(std::initializer_list<const waitable*> stops) override {
    if (waitAny(stops, clock::now() + std::chrono::seconds(20)) >= 0) return std::nullopt;
    gaveUp = true;
    return "n";
  }
  std::atomic<bool> gaveUp{false};
};

// The peer leaves while the user is asked about its batch: the question ends at once, and the
// user reads why.
TEST_F(cliSendingTo, aPeerLeavingWhileTheUserIsAskedEndsTheQuestion) {
  silentUser user;
  const int status = host({}, &user, [&](connection& c) {
    answer(c, R"([{"Name":"a.txt","Size":1}])", frameFileList);
    EXPECT_TRUE(eventually([&] { return seen().find("[y/N] ") != std::string::npos; }));
  });
  EXPECT_FALSE(user.gaveUp) << "the question outlived the peer";
  EXPECT_EQ(status, exitSuccess);
  EXPECT_TRUE(seen().ends_with("接收这些文件吗？[y/N] \n对方已结束配对。\n")) << seen();
}

// Everything that can be known of the local files and the save directory is checked before any
// pairing; a file is refused in the words the session would use when sending it.
TEST_F(uiFixture, localChecksComeBeforePairing) {
  writeFile(dir.path() / "a.txt", "a");
  const std::string a = utf8FromPath(dir.path() / "a.txt");
  const std::string missing = utf8FromPath(dir.path() / "missing.txt");
  struct localCase {
    std::vector<std::string> files;
    std::string shown;
    bool accept = false;        // --accept --once
    bool causeFollows = false;  // the system's own text follows `shown`
  };
  std::vector<localCase> cases = {
      // Nowhere to save: --accept could never accept a batch, and --once would wait for ever.
      {{}, "没有可用的保存目录。请用 --dir 指定保存目录。", true},
      {{a, missing}, "无法读取 missing.txt：", false, true},
      {std::vector<std::string>(65'537, a), "单批最多 65536 项，文件清单不超过 16 MiB。"},
  };
#ifndef _WIN32
  writeFile(dir.path() / "a?.txt", "a");
  const std::string unsafe = utf8FromPath(dir.path() / "a?.txt");
  // The session's words, and the path on the line under them.
  cases.push_back({{a, "/dev/null"}, "请选择普通文件。\n/dev/null"});
  cases.push_back({{unsafe}, "请选择普通文件。\n" + unsafe});
#endif
  for (const auto& c : cases) {
    {
      std::lock_guard lock(mu);
      written.clear();
    }
    options opts;
    opts.files = c.files;
    opts.accept = opts.once = c.accept;
    opts.listen = "127.0.0.1";
    std::string key;
    const cli::surroundings env = surroundingsFor([&](std::string_view t) { key += t; });
    const canceller stop = canceller::derive(token{});
    stop.cancel();  // should it get as far as pairing, it gives up at once
    EXPECT_EQ(run(opts, env, stop.tok()), exitFailure) << c.shown;
    EXPECT_EQ(key, "") << c.shown;
    if (c.causeFollows) {
      EXPECT_TRUE(seen().starts_with(c.shown) && seen().size() > c.shown.size() + 1) << seen();
    } else {
      EXPECT_EQ(seen(), c.shown + "\n");
    }
  }
}

// Once paired, the peer's protocol is known: one that speaks protocol 1 takes no folder, and the
// refusal says which path it was.
TEST_F(uiFixture, aProtocol1PeerIsToldWhichFolderItCannotTake) {
  writeFile(dir.path() / "a.txt", "a");
  const std::string a = utf8FromPath(dir.path() / "a.txt");
  const std::string folder = utf8FromPath(dir.path());
  EXPECT_TRUE(offerable({a, folder}, protocol2).has_value());
  EXPECT_TRUE(offerable({a}, protocol1).has_value());
  const status refused = offerable({a, folder}, protocol1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "请选择普通文件。对方的版本无法接收文件夹。\n" + folder);
}

// Bluetooth hosting needs no address table; without a radio it ends with the adapter text.
TEST_F(uiFixture, bluetoothHostWithoutARadioPrintsNoKey) {
  if (localRadioAddress().has_value()) GTEST_SKIP() << "this computer has a radio";
  options opts;
  opts.mode = connectionMode::modeBluetooth;
  opts.dir = "/tmp";
  std::string key;
  // A machine whose address table must not be read.
  class withoutTable final : public environment {
   public:
    std::vector<netInterface> interfaces() const override {
      ADD_FAILURE() << "the address table was read";
      return {};
    }
    std::string homeDirectory() const override { return {}; }
    std::string downloadsDirectory() const override { return {}; }
  } radioOnly;
  cli::surroundings env = surroundingsFor([&](std::string_view t) { key += t; });
  env.machine = &radioOnly;
  EXPECT_EQ(run(opts, env, token{}), exitFailure);
  EXPECT_EQ(key, "");
  EXPECT_NE(seen().find(words::noBluetoothAdapter), std::string::npos) << seen();
}

}  // namespace
}  // namespace sail::testing
