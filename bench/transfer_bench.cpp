// Moves (a) one large file and (b) one batch of 256 small files between two sessions over
// loopback and prints throughput, CPU time per GiB on each side (user and system) and the peak
// memory a transfer adds, next to this machine's single-core SHA-256 speed as the yardstick.
//   transfer_bench [--quick] [--tls]
// --quick shrinks the sizes for a smoke run; --tls runs the sessions over a connection paired on
// loopback (key, TLS 1.3) instead of plain TCP and adds the negotiated cipher's single-core speed.
//
// Wall-clock rates fall with other load on the machine; CPU time per GiB does not, so each
// transfer also prints the rate its busier side could keep on a core of its own.
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "base/channel.h"
#include "bench/loopback_pair.h"
#include "net/tcp.h"
#include "net/tls.h"
#include "session/session.h"

namespace {

using namespace sail;
namespace fs = std::filesystem;

constexpr double mib = 1024.0 * 1024.0;
constexpr double gib = 1024.0 * mib;

struct sizes {
  std::int64_t bigFile;
  int smallFiles;
  std::int64_t smallFile;
  std::int64_t hashBytes;
};

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// CPU time of the calling thread, split into user and system (kernel) time, and the time it was
// ready to run but waited for a CPU that other work held.
struct cpuTime {
  double user = 0;
  double system = 0;
  double waiting = 0;
  double total() const { return user + system; }
  cpuTime operator-(const cpuTime& o) const {
    return {user - o.user, system - o.system, waiting - o.waiting};
  }
};

double seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// Nanoseconds spent on a run queue, the second field of the thread's scheduler statistics.
double runQueueSeconds() {
  std::ifstream in("/proc/thread-self/schedstat");
  std::uint64_t running = 0;
  std::uint64_t waiting = 0;
  in >> running >> waiting;
  return static_cast<double>(waiting) / 1e9;
}

cpuTime threadCpu() {
  rusage ru{};
  getrusage(RUSAGE_THREAD, &ru);
  return {seconds(ru.ru_utime), seconds(ru.ru_stime), runQueueSeconds()};
}

double wallSeconds(timePoint from, timePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

long peakResidentKiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

std::vector<char> noise(std::size_t size) {
  std::mt19937_64 generator(42);
  std::vector<char> out(size);
  for (char& c : out) c = static_cast<char>(generator() & 0xff);
  return out;
}

// Writes `size` bytes in 1 MiB blocks, each block made a little different from the last.
void makeFile(const fs::path& path, std::int64_t size, std::vector<char>& block) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::int64_t left = size; left > 0;) {
    const auto n = static_cast<std::streamsize>(std::min<std::int64_t>(left, block.size()));
    block[static_cast<std::size_t>(left % static_cast<std::int64_t>(block.size()))]++;
    out.write(block.data(), n);
    left -= n;
  }
}

// Single-core SHA-256 throughput in MB/s, by the thread's own CPU time so that other load on the
// machine does not lower it.
double sha256Yardstick(std::int64_t bytes, const std::vector<char>& block) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  const double cpu = threadCpuSeconds();
  for (std::int64_t done = 0; done < bytes; done += static_cast<std::int64_t>(block.size())) {
    EVP_DigestUpdate(ctx, block.data(), block.size());
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, digest, &length);
  EVP_MD_CTX_free(ctx);
  return static_cast<double>(bytes) / 1e6 / (threadCpuSeconds() - cpu);
}

// Single-core speed of writing a new file as large as the large transfer through the page cache
// in 256 KiB writes, in MB/s of thread CPU time: what a receiver pays besides hashing.
double fileWriteYardstick(const fs::path& path, std::int64_t bytes,
                          const std::vector<char>& block) {
  const std::size_t piece = 256 << 10;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::setvbuf(f, nullptr, _IONBF, 0);
  const double cpu = threadCpuSeconds();
  for (std::int64_t done = 0; done < bytes; done += static_cast<std::int64_t>(piece)) {
    std::fwrite(block.data(), 1, piece, f);
  }
  std::fclose(f);
  const double seconds = threadCpuSeconds() - cpu;
  fs::remove(path);
  return static_cast<double>(bytes) / 1e6 / seconds;
}

// Single-core throughput of the record cipher named by a TLS 1.3 suite, encrypting 256 KiB
// pieces, in MB/s of thread CPU time; 0 for a suite this benchmark does not know.
double cipherYardstick(const std::string& suite, std::int64_t bytes,
                       const std::vector<char>& block) {
  const EVP_CIPHER* cipher = suite == "TLS_AES_256_GCM_SHA384"         ? EVP_aes_256_gcm()
                             : suite == "TLS_AES_128_GCM_SHA256"       ? EVP_aes_128_gcm()
                             : suite == "TLS_CHACHA20_POLY1305_SHA256" ? EVP_chacha20_poly1305()
                                                                       : nullptr;
  if (cipher == nullptr) return 0;
  const std::size_t piece = 256 << 10;
  const unsigned char key[32] = {1};
  const unsigned char iv[12] = {2};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, cipher, nullptr, key, iv);
  std::vector<unsigned char> out(piece + 16);
  const auto* in = reinterpret_cast<const unsigned char*>(block.data());
  const double cpu = threadCpuSeconds();
  for (std::int64_t done = 0; done < bytes; done += static_cast<std::int64_t>(piece)) {
    int length = 0;
    EVP_EncryptUpdate(ctx, out.data(), &length, in, static_cast<int>(piece));
  }
  const double seconds = threadCpuSeconds() - cpu;
  EVP_CIPHER_CTX_free(ctx);
  return static_cast<double>(bytes) / 1e6 / seconds;
}

class senderUI final : public transferUI {
 public:
  receiveAnswer receive(const std::vector<fileInfo>&) override { return {}; }
  void progress(const std::string&, const fileInfo&, std::int64_t, timePoint) override {}
  void complete(batchEnd, const std::string&) override {}
};

// Accepts every batch into the current directory and hands the CPU time of the receiving
// thread for that batch to the benchmark when the batch completes.
class receiverUI final : public transferUI {
 public:
  void saveInto(const fs::path& directory) {
    std::lock_guard lock(mu_);
    directory_ = directory.string();
  }
  receiveAnswer receive(const std::vector<fileInfo>&) override {
    std::lock_guard lock(mu_);
    cpuAtStart_ = threadCpu();
    return {true, directory_};
  }
  void progress(const std::string&, const fileInfo&, std::int64_t, timePoint) override {}
  void complete(batchEnd, const std::string&) override {
    cpuTime start;
    {
      std::lock_guard lock(mu_);
      start = cpuAtStart_;
    }
    (void)batchCpu.tryPut(threadCpu() - start);
  }

  channel<cpuTime> batchCpu{1};

 private:
  std::mutex mu_;
  std::string directory_;
  cpuTime cpuAtStart_;
};

struct figures {
  double seconds = 0;
  cpuTime sender;
  cpuTime receiver;
  std::int64_t bytes = 0;
  double mbps() const { return static_cast<double>(bytes) / 1e6 / seconds; }
  // The rate if each side had a core of its own: the busier side sets the pace.
  double cpuBoundMbps() const {
    return static_cast<double>(bytes) / 1e6 / std::max(sender.total(), receiver.total());
  }
};

// The two connected ends a benchmark runs its sessions over.
struct connectedEnds {
  connPtr sending;
  connPtr receiving;
  double pairingMs = 0;  // time taken by the full pairing; 0 over plain TCP
  std::string cipher;    // the negotiated suite; empty over plain TCP
};

std::optional<connectedEnds> plainLink() {
  auto l = listenTCP(ipv4{127, 0, 0, 1});
  if (!l) return std::nullopt;
  auto accepted = std::async(std::launch::async, [l = *l] { return l->Accept(); });
  auto dialled = dialTCP(token{}, ipv4{127, 0, 0, 1}, (*l)->Addr().tcp()->port);
  if (!dialled) (void)(*l)->Close();
  auto incoming = accepted.get();
  (void)(*l)->Close();
  if (!dialled || !incoming) return std::nullopt;
  return connectedEnds{*dialled, *incoming, 0, {}};
}

// The guest sends, the host receives.
std::optional<connectedEnds> pairedLink() {
  const auto start = clock::now();
  auto ends = bench::pairOnce();
  const double ms = 1000 * wallSeconds(start, clock::now());
  if (!ends) return std::nullopt;
  const auto tls = std::dynamic_pointer_cast<tlsConnection>(ends.guest);
  return connectedEnds{ends.guest, ends.host, ms, tls ? tls->cipher() : std::string()};
}

class sessionPair {
 public:
  explicit sessionPair(const connectedEnds& ends)
      : sender(makeSession(ends.sending, protocol1, std::make_shared<senderUI>())),
        receiver(makeSession(ends.receiving, protocol1, ui)) {
    senderLoop = std::async(std::launch::async, [s = sender] { return s->run(); });
    receiverLoop = std::async(std::launch::async, [s = receiver] { return s->run(); });
  }
  ~sessionPair() {
    sender->close();
    receiver->close();
  }
  sessionPair(const sessionPair&) = delete;
  sessionPair& operator=(const sessionPair&) = delete;

  // Sends `paths` into `directory`; nullopt when the batch failed.
  std::optional<figures> move(const std::vector<std::string>& paths, const fs::path& directory,
                              std::int64_t bytes) {
    ui->saveInto(directory);
    const cpuTime cpu = threadCpu();
    const auto start = clock::now();
    const auto outcome = sender->send(paths);
    const auto end = clock::now();
    const cpuTime senderCpu = threadCpu() - cpu;
    if (outcome.failure) {
      std::fprintf(stderr, "transfer failed: %s\n", outcome.failure->text().c_str());
      return std::nullopt;
    }
    const auto receiverCpu = ui->batchCpu.take({&receiver->done()});
    if (!receiverCpu) return std::nullopt;
    return figures{wallSeconds(start, end), senderCpu, *receiverCpu, bytes};
  }

 private:
  std::shared_ptr<receiverUI> ui = std::make_shared<receiverUI>();
  std::shared_ptr<session> sender;
  std::shared_ptr<session> receiver;
  std::future<error> senderLoop;
  std::future<error> receiverLoop;
};

void print(const std::string& what, const figures& f) {
  const double gibs = static_cast<double>(f.bytes) / gib;
  std::printf(
      "%s: %.1f MiB in %.3f s = %.1f MB/s; CPU per GiB (user+system): sender %.2f s "
      "(%.2f+%.2f), receiver %.2f s (%.2f+%.2f); on a core per side %.0f MB/s; waited for a "
      "CPU: sender %.2f s, receiver %.2f s\n",
      what.c_str(), static_cast<double>(f.bytes) / mib, f.seconds, f.mbps(),
      f.sender.total() / gibs, f.sender.user / gibs, f.sender.system / gibs,
      f.receiver.total() / gibs, f.receiver.user / gibs, f.receiver.system / gibs, f.cpuBoundMbps(),
      f.sender.waiting, f.receiver.waiting);
}

const char* verdict(bool met) {
  return met ? "met" : "MISSED";
}

// Moves the same files `rounds` times into fresh directories; the figures sorted by wall time.
std::optional<std::vector<figures>> repeat(sessionPair& p, const std::vector<std::string>& paths,
                                           std::int64_t bytes, const fs::path& root,
                                           const std::string& label, int rounds) {
  std::vector<figures> all;
  for (int round = 0; round < rounds; ++round) {
    const auto into = root / ("in-" + std::to_string(round));
    fs::create_directories(into);
    const auto moved = p.move(paths, into, bytes);
    fs::remove_all(into);
    if (!moved) return std::nullopt;
    print(label + ", round " + std::to_string(round + 1), *moved);
    all.push_back(*moved);
  }
  std::ranges::sort(all, {}, &figures::seconds);
  return all;
}

int benchmark(const sizes& size, const fs::path& root, bool overTLS) {
  auto block = noise(1 << 20);
  const double yardstick = sha256Yardstick(size.hashBytes, block);
  std::printf("SHA-256 single core (OpenSSL): %.1f MB/s\n", yardstick);
  std::printf("new-file writes single core: %.1f MB/s\n",
              fileWriteYardstick(root / "yardstick.bin", size.bigFile, block));

  fs::create_directories(root / "out");
  makeFile(root / "out" / "big.bin", size.bigFile, block);
  std::vector<std::string> small;
  for (int i = 0; i < size.smallFiles; ++i) {
    const auto path = root / "out" / ("small-" + std::to_string(i) + ".bin");
    makeFile(path, size.smallFile, block);
    small.push_back(path.string());
  }

  const auto ends = overTLS ? pairedLink() : plainLink();
  if (!ends) {
    std::fprintf(stderr, "cannot open a loopback %s\n", overTLS ? "pairing" : "connection");
    return 1;
  }
  if (overTLS) {
    std::printf("full pairing on loopback: %.1f ms (pairing_bench gives the median of many)\n",
                ends->pairingMs);
    std::printf("%s single core (OpenSSL): %.1f MB/s\n", ends->cipher.c_str(),
                cipherYardstick(ends->cipher, size.hashBytes, block));
  }
  sessionPair p(*ends);
  const long baseKiB = peakResidentKiB();

  // Each transfer runs three times; the middle round by wall time is judged. The first round of
  // the large file may pay for memory the system has not handed out before.
  const auto big =
      repeat(p, {(root / "out" / "big.bin").string()}, size.bigFile, root, "(a) one large file", 3);
  if (!big) return 1;
  const auto batch =
      repeat(p, small, size.smallFiles * size.smallFile, root, "(b) one batch of small files", 3);
  if (!batch) return 1;
  const figures& a = (*big)[1];
  const figures& b = (*batch)[1];

  const double addedMiB = static_cast<double>(peakResidentKiB() - baseKiB) / 1024.0;
  std::printf("peak resident memory: %.1f MiB, added by the transfers %.2f MiB\n",
              static_cast<double>(peakResidentKiB()) / 1024.0, addedMiB);
  const double share = overTLS ? 0.25 : 0.40;
  std::printf(
      "target (a) >= %.0f%% of SHA-256: middle round %.0f%% %s; on a core per side %.0f%% %s\n",
      100 * share, 100 * a.mbps() / yardstick, verdict(a.mbps() >= share * yardstick),
      100 * a.cpuBoundMbps() / yardstick, verdict(a.cpuBoundMbps() >= share * yardstick));
  std::printf("target (b) >= 35%% of (a): %.0f%% %s\n", 100 * b.mbps() / a.mbps(),
              verdict(b.mbps() >= 0.35 * a.mbps()));
  std::printf("target added memory < 8 MiB: %s\n", verdict(addedMiB < 8));
  if (overTLS) std::printf("target pairing < 50 ms: %s\n", verdict(ends->pairingMs < 50));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  bool overTLS = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--quick") {
      quick = true;
    } else if (arg == "--tls") {
      overTLS = true;
    } else {
      std::fprintf(stderr, "usage: transfer_bench [--quick] [--tls]\n");
      return 2;
    }
  }
  const sizes size = quick ? sizes{64 << 20, 64, 64 << 10, 64 << 20}
                           : sizes{std::int64_t{1} << 30, 256, 64 << 10, 512 << 20};
  std::string pattern = (fs::temp_directory_path() / "sail-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  const int code = benchmark(size, root, overTLS);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return code;
}
