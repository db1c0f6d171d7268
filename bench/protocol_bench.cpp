// Protocol 1 against protocol 2 in the same run:
//   (a) 256 × 64 KiB between two network namespaces whose traffic passes a relay that holds
//       every piece of data for 1.2 ms in each direction (2.4 ms round trip);
//   (b) one 1 GiB file over loopback.
//   protocol_bench [--quick]
// (a) needs root: it creates two namespaces joined by a veth pair and removes them on every way
// out; without them it says so and runs (b) only. This kernel has no netem qdisc, so the delay is
// made in user space: the relay reads whatever arrives, stamps it, and writes it on once its
// 1.2 ms are over. The round trip through the relay is measured with a one-byte echo before the
// transfers (ping does not pass the relay, which carries TCP only).
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/channel.h"
#include "net/tcp.h"
#include "session/session.h"

namespace {

using namespace sail;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto oneWayDelay = 1200us;
constexpr int rounds = 3;

double secondsBetween(timePoint from, timePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

// Repeats one 1 MiB block and cuts the last write to what is left, so a 64 KiB file is a single
// write of the block's first 64 KiB.
void makeFile(const fs::path& path, std::int64_t size) {
  std::vector<char> block(1 << 20);
  // Only the low byte of the product is kept. The multiplier is odd, so each run of 256 bytes
  // holds every value once, starting 0x00, 0xB1, 0x62.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u);
  std::ofstream out(path, std::ios::binary);
  for (std::int64_t left = size; left > 0;) {
    const auto n = std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size()));
    out.write(block.data(), n);
    left -= n;
  }
}

// --- the namespaces
// -------------------------------------------------------------------------------

class namespaces {
 public:
  static std::optional<namespaces> make() {
    // The process id keeps the names of two simultaneous runs apart.
    const std::string id = std::to_string(::getpid());
    namespaces made("sailbench-a-" + id, "sailbench-b-" + id);
    const std::string a = made.a_, b = made.b_;
    if (!run("ip netns add " + a)) return std::nullopt;
    // Owned from the first namespace on, so that a later step that fails has its leftovers deleted
    // by the destructor. If b was never made, its deletion merely fails with the message
    // discarded.
    made.owned_ = true;
    // The order matters: b must exist before `vb` can be placed in it, and the pair before its
    // ends get addresses. The first command that fails stops the rest.
    const bool ok = run("ip netns add " + b) &&
                    run("ip -n " + a + " link add va type veth peer name vb netns " + b) &&
                    run("ip -n " + a + " addr add 10.213.0.1/24 dev va") &&
                    run("ip -n " + b + " addr add 10.213.0.2/24 dev vb") &&
                    run("ip -n " + a + " link set va up") &&
                    run("ip -n " + b + " link set vb up") &&
                    run("ip -n " + a + " link set lo up") && run("ip -n " + b + " link set lo up");
    if (!ok) return std::nullopt;
    return made;
  }
  // Ownership passes to the new object, so exactly one destructor deletes the namespaces. Without
  // the exchange, the local in `make` would delete them on its way out.
  namespaces(namespaces&& o) noexcept
      : a_(o.a_), b_(o.b_), owned_(std::exchange(o.owned_, false)) {}
  ~namespaces() {
    if (!owned_) return;
    // The veth pair needs no command of its own: it goes when the namespace holding one of its
    // ends is destroyed.
    run("ip netns delete " + a_ + " 2>/dev/null");
    run("ip netns delete " + b_ + " 2>/dev/null");
  }
  // Runs `work` on a thread of its own inside namespace a or b: sockets it opens stay there.
  template <class F>
  auto inA(F work) const {
    return inside(a_, std::move(work));
  }
  template <class F>
  auto inB(F work) const {
    return inside(b_, std::move(work));
  }

 private:
  namespaces(std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)) {}
  static bool run(const std::string& command) { return std::system(command.c_str()) == 0; }
  template <class F>
  static auto inside(const std::string& ns, F work) {
    // setns moves only the calling thread, so the caller stays in its own namespace. A socket
    // keeps the namespace it was opened in, even when threads elsewhere use it later.
    return std::async(std::launch::async, [ns, work = std::move(work)]() mutable {
      const int fd = ::open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
      const bool entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
      // The thread remains in the namespace without the descriptor.
      if (fd >= 0) ::close(fd);
      if (!entered) std::fprintf(stderr, "cannot enter namespace %s\n", ns.c_str());
      return work();
    });
  }
  std::string a_, b_;
  bool owned_ = false;
};

// --- the delaying relay
// ---------------------------------------------------------------------------

// Moves bytes from `from` to `to`, each piece `oneWayDelay` after it arrived.
void delayedPipe(const connPtr& from, const connPtr& to) {
  struct piece {
    timePoint due;
    std::vector<std::byte> bytes;
  };
  std::mutex mu;
  std::condition_variable ready;
  std::deque<piece> queue;
  // Set when reading is over; the writer still delivers what is queued before it stops.
  bool ended = false;
  std::jthread writer([&] {
    for (;;) {
      std::unique_lock lock(mu);
      ready.wait(lock, [&] { return ended || !queue.empty(); });
      if (queue.empty()) return;
      piece next = std::move(queue.front());
      queue.pop_front();
      // The lock is released before the sleep and the write so that the reader can go on stamping
      // arrivals. Pieces that arrive at 0 and 0.1 ms are due at 1.2 and 1.3 ms: the delay shifts
      // the stream without adding up from piece to piece.
      lock.unlock();
      std::this_thread::sleep_until(next.due);  // the delay itself, not a synchronisation
      // When the far side no longer takes data, closing `from` gets the read loop below to stop as
      // well.
      if (!to->Write(next.bytes)) {
        (void)from->Close();
        return;
      }
    }
  });
  std::vector<std::byte> buffer(256 << 10);
  for (;;) {
    auto got = from->Read(buffer);
    if (!got || *got == 0) break;
    std::lock_guard lock(mu);
    // One thread stamps and queues the pieces in order of arrival, so the writer needs to look
    // only at the front.
    queue.push_back({clock::now() + oneWayDelay,
                     std::vector<std::byte>(buffer.begin(), buffer.begin() + *got)});
    ready.notify_one();
  }
  {
    // Changed under the lock, so the writer cannot miss the notification between testing its
    // condition and falling asleep.
    std::lock_guard lock(mu);
    ended = true;
    ready.notify_one();
  }
  // The queue must drain before `to` is closed, or the last pieces would be lost.
  writer.join();
  (void)to->Close();
}

// A relay in namespace a: dials the receiver in namespace b for each connection it accepts.
struct relay {
  listenerPtr listener;
  std::uint16_t port = 0;
  // Ready once the accept loop has ended and its pipes are joined.
  std::future<void> running;
};

relay startRelay(const namespaces& ns, std::uint16_t target) {
  relay r;
  r.listener = ns.inA([] { return listenTCP(ipv4{127, 0, 0, 1}); }).get().value();
  r.port = r.listener->Addr().tcp()->port;
  r.running = ns.inA([l = r.listener, target] {
    // Joined when the lambda returns, so connections already being relayed run to their end first.
    std::vector<std::jthread> pipes;
    for (;;) {
      auto in = l->Accept();
      // Closing the listener is the way to end this loop: Accept then fails.
      if (!in) return;
      auto out = dialTCP(token{}, ipv4{10, 213, 0, 2}, target);
      if (!out) return;
      // One thread for each direction. Both hold copies of the two pointers, so the connections
      // live until the later pipe is done.
      pipes.emplace_back([in = *in, out = *out] { delayedPipe(in, out); });
      pipes.emplace_back([in = *in, out = *out] { delayedPipe(out, in); });
    }
  });
  return r;
}

// --- sessions
// -------------------------------------------------------------------------------------

class quietUI final : public transferUI {
 public:
  explicit quietUI(std::string directory = {}) : directory_(std::move(directory)) {}
  void saveInto(std::string directory) {
    // The benchmark's thread changes the directory between rounds while the session may ask for it
    // on another thread.
    std::lock_guard lock(mu_);
    directory_ = std::move(directory);
  }
  receiveAnswer receive(const std::vector<fileInfo>&) override {
    std::lock_guard lock(mu_);
    // The first field is true only when a directory is set, so the sending side's UI, made without
    // one, answers false.
    return {!directory_.empty(), directory_};
  }
  void progress(const std::string&, const fileInfo&, std::int64_t, timePoint) override {}
  void complete(batchEnd kind, const std::string&) override {
    if (kind == batchEnd::received) (void)received.tryPut(true);
  }
  // One slot is enough, because `moveBatch` takes the entry of one round before it starts the
  // next.
  channel<bool> received{1};

 private:
  std::mutex mu_;
  std::string directory_;
};

// The protocols compared, in the order the figures name them.
constexpr std::array<const protocol*, 2> compared = {&protocol1, &protocol2};

// Moves `paths` `rounds` times from `sending` to `receiving` in protocol `p`; the median rate in
// MB/s, or none when a batch failed.
std::optional<double> moveBatch(connPtr sending, connPtr receiving, const protocol& p,
                                const std::vector<std::string>& paths, std::int64_t bytes,
                                const fs::path& root, const char* label) {
  auto inbox = std::make_shared<quietUI>();
  const auto sender = makeSession(std::move(sending), p, std::make_shared<quietUI>());
  const auto receiver = makeSession(std::move(receiving), p, inbox);
  // A future from std::async waits for its thread when destroyed, so both sessions are closed
  // before each return below; otherwise leaving the function could block on a loop that still
  // runs.
  auto loopA = std::async(std::launch::async, [sender] { return sender->run(); });
  auto loopB = std::async(std::launch::async, [receiver] { return receiver->run(); });
  std::vector<double> rates;
  for (int round = 0; round < rounds; ++round) {
    const fs::path into = root / ("in-" + std::to_string(round));
    fs::create_directories(into);
    // Set before sending, because the receiver's UI hands out the directory when a batch arrives.
    inbox->saveInto(into.string());
    const auto start = clock::now();
    const auto outcome = sender->send(paths);
    // A round counts only once the receiver has reported the batch complete. Passing its done()
    // event lets the wait end if that session stops first.
    const bool whole = !outcome.failure && inbox->received.take({&receiver->done()});
    // Read before the received files are deleted, so the deletion is not timed.
    const double seconds = secondsBetween(start, clock::now());
    fs::remove_all(into);
    if (!whole) {
      std::fprintf(stderr, "%s failed: %s\n", label,
                   outcome.failure ? outcome.failure->text().c_str() : "receiver");
      sender->close();
      receiver->close();
      return std::nullopt;
    }
    rates.push_back(static_cast<double>(bytes) / 1e6 / seconds);
    std::printf("%s, round %d: %.3f s = %.1f MB/s\n", label, round + 1, seconds, rates.back());
  }
  sender->close();
  receiver->close();
  std::ranges::sort(rates);
  // The second of three sorted rates.
  return rates[rates.size() / 2];
}

std::optional<std::pair<connPtr, connPtr>> loopbackPair() {
  auto l = listenTCP(ipv4{127, 0, 0, 1});
  if (!l) return std::nullopt;
  // Accept blocks, so it waits on another thread while this one dials.
  auto accepted = std::async(std::launch::async, [l = *l] { return l->Accept(); });
  auto dialled = dialTCP(token{}, ipv4{127, 0, 0, 1}, (*l)->Addr().tcp()->port);
  auto incoming = accepted.get();
  (void)(*l)->Close();
  if (!dialled || !incoming) return std::nullopt;
  return std::pair{*dialled, *incoming};
}

// A connection from namespace a through the relay to namespace b.
std::optional<std::pair<connPtr, connPtr>> relayedPair(const namespaces& ns,
                                                       const listenerPtr& receiverSide,
                                                       const relay& r) {
  // The two ends are not one TCP connection: the guest side dials the relay, which dials namespace
  // b in turn, and that second connection is the one accepted here. Pairs are made one at a time,
  // so the two belong together.
  auto accepted = ns.inB([l = receiverSide] { return l->Accept(); });
  auto dialled = ns.inA([port = r.port] {
                     return dialTCP(token{}, ipv4{127, 0, 0, 1}, port);
                   }).get();
  auto incoming = accepted.get();
  if (!dialled || !incoming) return std::nullopt;
  return std::pair{*dialled, *incoming};
}

// The median time of 20 one-byte echoes over `ends`.
double roundTripMs(const std::pair<connPtr, connPtr>& ends) {
  std::vector<double> times;
  std::byte one[1] = {std::byte{1}};
  for (int i = 0; i < 20; ++i) {
    // Each echo crosses the relay once each way, so it cannot take less than 2.4 ms.
    const auto start = clock::now();
    if (!ends.first->Write(one) || !readFull(*ends.second, one) || !ends.second->Write(one) ||
        !readFull(*ends.first, one)) {
      // Marks a broken echo and is printed in place of a time.
      return -1;
    }
    times.push_back(1000 * secondsBetween(start, clock::now()));
  }
  std::ranges::sort(times);
  return times[times.size() / 2];
}

int delayedBatches(const fs::path& root, const std::vector<std::string>& small,
                   std::int64_t bytes) {
  auto ns = namespaces::make();
  if (!ns) {
    std::printf("(a) skipped: network namespaces cannot be created here (needs root and ip)\n");
    // Skipping counts as success, so that `main` goes on to (b).
    return 0;
  }
  // Bound to the address of `vb`, which the relay reaches over the veth pair.
  auto receiverSide = ns->inB([] { return listenTCP(ipv4{10, 213, 0, 2}); }).get();
  if (!receiverSide) return 1;
  relay r = startRelay(*ns, (*receiverSide)->Addr().tcp()->port);
  auto echo = relayedPair(*ns, *receiverSide, r);
  if (!echo) return 1;
  std::printf("(a) round trip through the relay (one-byte echo, median of 20): %.2f ms\n",
              roundTripMs(*echo));
  (void)echo->first->Close();
  (void)echo->second->Close();

  std::optional<double> rate[2];
  for (int i = 0; i < 2; ++i) {
    auto ends = relayedPair(*ns, *receiverSide, r);
    if (!ends) return 1;
    const std::string label = "(a) 256 x 64 KiB, 2.4 ms, protocol " + std::to_string(i + 1);
    // Each protocol gets a fresh connection through the same relay; `compared[i]` is protocol i +
    // 1, which the label relies on.
    rate[i] = moveBatch(ends->first, ends->second, *compared[i], small, bytes, root, label.c_str());
    if (!rate[i]) return 1;
  }
  (void)r.listener->Close();
  (void)(*receiverSide)->Close();
  // Waits for the relay's threads before `ns` is destroyed and its namespaces are deleted.
  r.running.get();
  // For example, 10 MB/s against 45 MB/s gives 4.5x, which meets the target. A miss is printed but
  // leaves the return value 0.
  const double ratio = *rate[1] / *rate[0];
  std::printf("(a) median: protocol 1 %.1f MB/s, protocol 2 %.1f MB/s, %.1fx; target >= 4x %s\n",
              *rate[0], *rate[1], ratio, ratio >= 4 ? "met" : "MISSED");
  return 0;
}

// The same comparison without namespaces or relay, over a new loopback connection for each
// protocol.
int largeFile(const fs::path& root, const std::string& big, std::int64_t bytes) {
  std::optional<double> rate[2];
  for (int i = 0; i < 2; ++i) {
    auto ends = loopbackPair();
    if (!ends) return 1;
    const std::string label = "(b) one large file, loopback, protocol " + std::to_string(i + 1);
    rate[i] = moveBatch(ends->first, ends->second, *compared[i], {big}, bytes, root, label.c_str());
    if (!rate[i]) return 1;
  }
  // With protocol 1 at 1000 MB/s, protocol 2 meets the target at 960 and misses it at 940.
  std::printf(
      "(b) median: protocol 1 %.1f MB/s, protocol 2 %.1f MB/s; target protocol 2 no "
      "slower (within 5%%) %s\n",
      *rate[0], *rate[1], *rate[1] >= 0.95 * *rate[0] ? "met" : "MISSED");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string_view(argv[1]) == "--quick";
  const std::int64_t bigSize = quick ? std::int64_t{64} << 20 : std::int64_t{1} << 30;
  std::string pattern = (fs::temp_directory_path() / "sail-protocol-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the path is taken from `pattern` only afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  // The sources get a directory of their own beside the "in-" directories of the rounds, all under
  // `root`, so one removal at the end clears everything.
  fs::create_directories(root / "out");
  std::vector<std::string> small;
  for (int i = 0; i < 256; ++i) {
    small.push_back((root / "out" / ("small-" + std::to_string(i))).string());
    makeFile(small.back(), 64 << 10);
  }
  const std::string big = (root / "out" / "big.bin").string();
  makeFile(big, bigSize);
  // The batch size in bytes, 256 times 65,536 = 16,777,216, from which the rates are worked out.
  int code = delayedBatches(root, small, std::int64_t{256} * (64 << 10));
  if (code == 0) code = largeFile(root, big, bigSize);
  std::error_code ignored;
  // The overload with an error code does not throw on a failed removal, so the exit code stays
  // that of the measurements.
  fs::remove_all(root, ignored);
  return code;
}
