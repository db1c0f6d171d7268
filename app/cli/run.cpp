#include "app/cli/run.h"

#include <filesystem>
#include <optional>
#include <thread>

#include "app/cli/batch.h"
#include "app/cli/terminal_ui.h"
#include "app/host_addresses.h"
#include "app/key_help.h"
#include "app/layers.h"
#include "base/utf8_path.h"
#include "files/files.h"
#include "files/names.h"
#include "pairing/guest.h"
#include "pairing/host.h"
#include "session/batch_walk.h"
#include "session/entry_paths.h"
#include "session/frames.h"
#include "session/texts.h"

namespace sail::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

result<std::string> saveDirectory(const options& opts, const surroundings& env) {
  if (opts.dir.empty()) {
    // --accept could accept nothing, and --once would then wait for a batch for ever.
    std::string downloads = env.machine->downloadsDirectory();
    if (opts.accept && downloads.empty()) {
      return fail(std::string("没有可用的保存目录。请用 --dir 指定保存目录。"));
    }
    return downloads;
  }
  std::error_code ec;
  const fs::path dir = fs::absolute(pathFromUtf8(opts.dir), ec);
  if (ec || !fs::is_directory(dir, ec)) return fail("保存目录不存在或不是目录：" + opts.dir);
  return utf8FromPath(dir);
}

// The absolute path of `file` once it has passed the check the session makes when sending it,
// and can be opened, so that a batch that cannot go is refused before pairing. A folder goes as a
// tree when the peer speaks protocol 2; once a protocol-1 peer has paired, `exchange` refuses it
// and says why.
result<std::string> fileToSend(const std::string& file) {
  std::error_code ec;
  const fs::path path = fs::absolute(pathFromUtf8(file), ec);
  const std::string text = ec ? file : utf8FromPath(path);
  if (isFolderPath(text)) return text;
  if (auto sendable = offerable({text}, protocol2); !sendable) return fail(sendable.error());
  if (auto readable = sourceFile::open(text); !readable) {
    return fail(error::wrap(texts::fill(texts::cannotRead, file), readable.error()));
  }
  return text;
}

result<std::vector<std::string>> filesToSend(const options& opts) {
  // The peer's protocol is not known before pairing: the larger bound of protocol 2 here, and
  // the session holds a protocol-1 batch to its own.
  if (opts.files.size() > protocol2.maxEntries) return fail(std::string(protocol2.tooLarge));
  std::vector<std::string> paths;
  for (const std::string& file : opts.files) {
    auto path = fileToSend(file);
    if (!path) return fail(path.error());
    paths.push_back(std::move(*path));
  }
  return paths;
}

result<std::string> keyText(const options& opts, const surroundings& env, const token& stop) {
  if (opts.key != "-") return opts.key;
  if (env.input == nullptr) return fail(std::string("无法读取标准输入。"));
  while (auto line = env.input->next({&stop})) {
    if (line->find_first_not_of(" \t\r") != std::string::npos) return *line;
  }
  if (stop.done()) return fail(stop.reason());
  return fail(std::string("标准输入中没有配对密钥。"));
}

// Tells the user when the firewall keeps guests out, and how an administrator lets them in.
void reportReachability(const surroundings& env, const std::vector<ipv4>& addresses) {
  const auto facts = env.machine->reachability(addresses);
  if (!facts) return;
  const reachVerdict verdict = decideReachability(*facts);
  const std::string sentence = reachabilityText(verdict);
  if (sentence.empty()) return;
  env.err->line(sentence);
  const auto fix = fixFor(verdict);
  if (!fix) return;
  const std::string command = env.machine->firewallCommand(*fix);
  env.err->line(command.empty() ? fixByHand(*fix) : "有管理员权限的用户可运行：" + command);
}

// Where --listen asks the host to listen; nullopt for the addresses of the mode.
result<std::optional<ipv4>> listenAddress(const options& opts) {
  if (opts.listen.empty()) return std::nullopt;
  const auto at = ipv4::parse(opts.listen);
  if (!at) return fail("不是 IPv4 地址：" + opts.listen);
  return std::optional(*at);
}

result<pairedLink> host(const options& opts, const surroundings& env, layers& below,
                     std::optional<ipv4> listenHost, const token& stop) {
  std::vector<ipv4> addresses;  // none for Bluetooth: the key carries the radio and channel
  if (opts.mode != connectionMode::modeBluetooth) {
    auto found = listenHost ? result<std::vector<ipv4>>(std::vector{*listenHost})
                            : hostAddresses(opts.mode, env.machine->interfaces());
    if (!found) return fail(found.error());
    addresses = std::move(*found);
  }
  auto offer = below.listen(stop, addresses, opts.mode);
  if (!offer) return fail(offer.error());
  env.out(code(offer->inv) + "\n");
  // A Bluetooth key carries no address: the line names the radio and channel instead.
  const std::vector<std::string> shown = ipv4Texts(addresses);
  env.err->line(offeredText(shown.empty() ? std::vector{offer->listener->Addr().text()} : shown));
  if (opts.mode != connectionMode::modeBluetooth) reportReachability(env, addresses);
  env.err->line("等待对方连接…");
  return below.acceptPair(stop, std::move(*offer));
}

result<pairedLink> join(const options& opts, const surroundings& env, layers& below,
                     const token& stop) {
  auto text = keyText(opts, env, stop);
  if (!text) return fail(text.error());
  auto inv = readTypedKey(*text);
  if (!inv) return fail(inv.error());
  env.err->line("正在连接…");
  return below.joinPair(stop, *inv);
}

// The peer ended the pairing, as opposed to a failure in the middle of a transfer.
bool endedCleanly(const error& e) {
  return e.kind() == errorKind::eof || e.kind() == errorKind::closed ||
         e.kind() == errorKind::peerEnded;
}

// What the exchange is waiting for before `--once` may end it.
struct goals {
  const signal* sent = nullptr;      // own batch done; null when there is none
  const signal* received = nullptr;  // first incoming batch done; null when not awaited
  bool met() const {
    return (sent == nullptr || sent->fired()) && (received == nullptr || received->fired());
  }
};

// Waits until the pairing should end; true when the user interrupted.
bool waitForEnd(const token& stop, const session& s, bool once, const goals& wanted) {
  for (;;) {
    if (once && wanted.met()) return false;
    std::vector<const waitable*> events{&stop, &s.done()};
    if (once && wanted.sent != nullptr && !wanted.sent->fired()) events.push_back(wanted.sent);
    if (once && wanted.received != nullptr && !wanted.received->fired()) {
      events.push_back(wanted.received);
    }
    const int woke = waitAny(events);
    if (woke == 0) return true;
    if (woke == 1) return false;
  }
}

int exchange(pairedLink link, const options& opts, const surroundings& env, layers& below,
             const std::string& dir, const std::vector<std::string>& files, const token& stop) {
  auto ui = std::make_shared<terminalUI>(
      *env.err, env.input, receivePolicy{opts.accept, dir},
      [&machine = *env.machine](const std::string& d) { return machine.saveRoomOf(d); });
  const protocol& spoken = *link.spoken;
  const auto s = below.makeSession(std::move(link), ui);
  ui->attach(s->done());
  env.err->line("已加密配对，可在两台电脑间发送文件。");

  std::optional<error> ended;
  std::jthread runner([&] { ended = s->run(); });
  signal sendDone;
  bool sendFailed = false;
  bool sendReported = false;  // the send's own failure has been printed
  std::jthread sender;
  if (!files.empty()) {
    sender = std::jthread([&] {
      // The peer's protocol is known now: a protocol-1 peer takes no folder.
      const status ready = offerable(files, spoken);
      const sendOutcome outcome =
          ready ? sendBatch(*s, *ui, files, opts.cmd, stop)
                : sendOutcome{.kind = batchEnd::failed, .failure = ready.error()};
      // A send cut short by the end of the session tells nothing of its own unless it says what
      // arrived: otherwise the session's end is reported below. The completion of the other
      // kinds has been shown already.
      const bool cutShort = s->done().fired();
      sendReported = outcome.failure && (!cutShort || outcome.tellsEnd);
      if (sendReported) env.err->line(outcome.failure->text());
      if (outcome.mustReset) s->close();
      sendFailed = outcome.kind != batchEnd::sent;
      sendDone.fire();
    });
  }

  const goals wanted{files.empty() ? nullptr : &sendDone,
                     opts.accept ? &ui->firstBatchReceived() : nullptr};
  const bool interrupted = waitForEnd(stop, *s, opts.once, wanted);
  const bool endedElsewhere = s->done().fired();
  s->close();
  if (sender.joinable()) sender.join();
  runner.join();

  int status = sendFailed ? exitFailure : exitSuccess;
  if (interrupted) {
    env.err->line("已结束配对。");
  } else if (endedElsewhere && !sendReported && ended) {
    if (endedCleanly(*ended) && (!opts.once || wanted.met())) {
      env.err->line("对方已结束配对。");
    } else {
      env.err->line(error::wrap("连接已结束。\n", *ended).text());
      status = exitFailure;
    }
  }
  return status;
}

// The connection of a pairing as host or guest, over `below`.
result<pairedLink> pair(const options& opts, const surroundings& env, layers& below,
                     const std::optional<ipv4>& listenHost, const token& stop) {
  return opts.cmd == command::host ? host(opts, env, below, listenHost, stop)
                                   : join(opts, env, below, stop);
}

}  // namespace

int run(const options& opts, const surroundings& env, const token& stop) {
  auto dir = saveDirectory(opts, env);
  auto files = dir ? filesToSend(opts) : result<std::vector<std::string>>(fail(dir.error()));
  if (!files) {
    env.err->line(files.error().text());
    return exitFailure;
  }
  const auto listenHost =
      opts.cmd == command::host ? listenAddress(opts) : result<std::optional<ipv4>>();
  desktopOptions wiring;
  wiring.awake = env.awake;
  if (listenHost && *listenHost) wiring.pairing.listenHost = **listenHost;
  const auto below = standardLayers(*env.machine, std::move(wiring));
  auto conn = listenHost ? pair(opts, env, *below, *listenHost, stop)
                         : result<pairedLink>(fail(listenHost.error()));
  if (!conn) {
    env.err->line(stop.done() ? std::string("配对已取消。") : conn.error().text());
    return exitFailure;
  }
  return exchange(std::move(*conn), opts, env, *below, *dir, *files, stop);
}

}  // namespace sail::cli
