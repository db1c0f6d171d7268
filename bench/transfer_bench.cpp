// Moves (a) one large file and (b) one batch of 256 small files between two sessions over
// loopback TCP and prints throughput, CPU time per GiB on each side and the peak memory a
// transfer adds, next to this machine's single-core SHA-256 speed as the yardstick.
//   transfer_bench [--quick]   (--quick shrinks the sizes for a smoke run)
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
#include "net/tcp.h"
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

class senderUI final : public transferUI {
 public:
  receiveAnswer receive(const std::vector<fileInfo>&) override { return {}; }
  void progress(const std::string&, const fileInfo&, std::int64_t, timePoint) override {}
  void complete(const std::string&) override {}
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
    cpuAtStart_ = threadCpuSeconds();
    return {true, directory_};
  }
  void progress(const std::string&, const fileInfo&, std::int64_t, timePoint) override {}
  void complete(const std::string&) override {
    double start = 0;
    {
      std::lock_guard lock(mu_);
      start = cpuAtStart_;
    }
    (void)batchCpu.tryPut(threadCpuSeconds() - start);
  }

  channel<double> batchCpu{1};

 private:
  std::mutex mu_;
  std::string directory_;
  double cpuAtStart_ = 0;
};

struct figures {
  double seconds = 0;
  double senderCpu = 0;
  double receiverCpu = 0;
  std::int64_t bytes = 0;
  double mbps() const { return static_cast<double>(bytes) / 1e6 / seconds; }
};

class pairing {
 public:
  static std::unique_ptr<pairing> open() {
    auto l = listenTCP("127.0.0.1");
    if (!l) return nullptr;
    auto accepted = std::async(std::launch::async, [l = *l] { return l->Accept(); });
    auto dialled = dialTCP(token{}, "127.0.0.1", (*l)->Addr().port);
    auto incoming = accepted.get();
    (void)(*l)->Close();
    if (!dialled || !incoming) return nullptr;
    auto p = std::make_unique<pairing>();
    p->sender = makeSession(*dialled, std::make_shared<senderUI>());
    p->receiver = makeSession(*incoming, p->ui);
    p->senderLoop = std::async(std::launch::async, [s = p->sender] { return s->run(); });
    p->receiverLoop = std::async(std::launch::async, [s = p->receiver] { return s->run(); });
    return p;
  }
  ~pairing() {
    sender->close();
    receiver->close();
  }

  // Sends `paths` into `directory`; nullopt when the batch failed.
  std::optional<figures> move(const std::vector<std::string>& paths, const fs::path& directory,
                              std::int64_t bytes) {
    ui->saveInto(directory);
    const double cpu = threadCpuSeconds();
    const auto start = clock::now();
    const auto outcome = sender->send(paths);
    const auto end = clock::now();
    const double senderCpu = threadCpuSeconds() - cpu;
    if (outcome.failure) {
      std::fprintf(stderr, "transfer failed: %s\n", outcome.failure->text().c_str());
      return std::nullopt;
    }
    const auto receiverCpu = ui->batchCpu.take({&receiver->done()});
    if (!receiverCpu) return std::nullopt;
    return figures{wallSeconds(start, end), senderCpu, *receiverCpu, bytes};
  }

  std::shared_ptr<receiverUI> ui = std::make_shared<receiverUI>();
  std::shared_ptr<session> sender;
  std::shared_ptr<session> receiver;
  std::future<error> senderLoop;
  std::future<error> receiverLoop;
};

void print(const char* what, const figures& f) {
  const double gibs = static_cast<double>(f.bytes) / gib;
  std::printf("%s: %.1f MiB in %.3f s = %.1f MB/s; CPU per GiB: sender %.2f s, receiver %.2f s\n",
              what, static_cast<double>(f.bytes) / mib, f.seconds, f.mbps(), f.senderCpu / gibs,
              f.receiverCpu / gibs);
}

const char* verdict(bool met) {
  return met ? "met" : "MISSED";
}

int benchmark(const sizes& size, const fs::path& root) {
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

  auto p = pairing::open();
  if (!p) {
    std::fprintf(stderr, "cannot open a loopback pairing\n");
    return 1;
  }
  const long baseKiB = peakResidentKiB();

  fs::create_directories(root / "in-big");
  const auto big = p->move({(root / "out" / "big.bin").string()}, root / "in-big", size.bigFile);
  if (!big) return 1;
  fs::remove_all(root / "in-big");
  print("(a) one large file", *big);

  // The batch is moved three times; the middle round is reported.
  std::vector<figures> rounds;
  for (int round = 0; round < 3; ++round) {
    const auto into = root / ("in-small-" + std::to_string(round));
    fs::create_directories(into);
    const auto batch = p->move(small, into, size.smallFiles * size.smallFile);
    if (!batch) return 1;
    rounds.push_back(*batch);
    fs::remove_all(into);
  }
  std::ranges::sort(rounds, {}, &figures::seconds);
  print("(b) one batch of small files", rounds[1]);

  const double addedMiB = static_cast<double>(peakResidentKiB() - baseKiB) / 1024.0;
  std::printf("peak resident memory: %.1f MiB, added by the transfers %.2f MiB\n",
              static_cast<double>(peakResidentKiB()) / 1024.0, addedMiB);
  std::printf("target (a) >= 40%% of SHA-256: %.0f%% %s\n", 100 * big->mbps() / yardstick,
              verdict(big->mbps() >= 0.4 * yardstick));
  std::printf("target (b) >= 35%% of (a): %.0f%% %s\n", 100 * rounds[1].mbps() / big->mbps(),
              verdict(rounds[1].mbps() >= 0.35 * big->mbps()));
  std::printf("target added memory < 8 MiB: %s\n", verdict(addedMiB < 8));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const sizes size = quick ? sizes{64 << 20, 64, 64 << 10, 64 << 20}
                           : sizes{std::int64_t{1} << 30, 256, 64 << 10, 512 << 20};
  std::string pattern = (fs::temp_directory_path() / "sail-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  const int code = benchmark(size, root);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return code;
}
