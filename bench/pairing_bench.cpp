// Pairing latency and TLS throughput on loopback, beside the single-core speed of the two
// primitives the transfer path pays for (SHA-256 of every file, AES-GCM of every record).
//   pairing_bench                   everything on loopback
//   pairing_bench --bluetooth [N]   N full pairings over RFCOMM between two of this computer's
//                                   adapters (in the kernel lab: bench/bluetooth-kernel-bench.sh)
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/loopback_pair.h"
#include "net/tcp.h"
#include "net/tls.h"
#include "pairing/handshake.h"
#include "pairing/host.h"
#include "tests/stalled_strangers.h"

namespace {

using namespace sail;
using seconds = std::chrono::duration<double>;
using bench::loopbackOptions;
using bench::pairOnce;

// A multiple of `writeChunk` (4096 blocks), so loops that add whole blocks stop at exactly this
// size.
constexpr std::size_t transferBytes = std::size_t{1} << 30;
constexpr std::size_t writeChunk = 256 * 1024;
constexpr std::size_t readChunk = 512 * 1024;
constexpr int latencyRuns = 20;

// Sorts its own copy, so the caller's samples keep their order. An even count gives the upper of
// the two middle values: of 20 samples, the eleventh smallest. The list must not be empty.
double medianMs(std::vector<double> ms) {
  std::ranges::sort(ms);
  return ms[ms.size() / 2];
}

double timeMs(const std::function<void()>& fn) {
  const auto start = clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(clock::now() - start).count();
}

void measureListen() {
  std::vector<double> ms;
  for (int i = 0; i < latencyRuns; ++i) {
    // The sample also spans closing the listener and releasing the offer.
    ms.push_back(timeMs([] {
      auto offer =
          listen(token{}, {ipv4{127, 0, 0, 1}}, connectionMode::modeLAN, loopbackOptions());
      if (offer) (void)offer->listener->Close();
    }));
  }
  std::printf("listen (identity + listener), median of %d: %.2f ms\n", latencyRuns, medianMs(ms));
}

void measurePairing() {
  std::vector<double> ms;
  int failures = 0;
  for (int i = 0; i < latencyRuns; ++i) {
    // A failed pairing still adds its time to the samples, so the median has to be read together
    // with the failure count. Both ends are released inside the timed call.
    ms.push_back(timeMs([&] {
      if (!pairOnce()) ++failures;
    }));
  }
  std::printf("full pairing on loopback, median of %d: %.2f ms (failures: %d)\n", latencyRuns,
              medianMs(ms), failures);
}

// Dial, TLS, secret and confirm over RFCOMM, from listening to both ends paired.
int measureBluetoothPairing(int rounds) {
  // `rounds` must be at least 1, since the median and the maximum each read an element; `main`
  // clamps it.
  std::vector<double> ms;
  int failures = 0;
  for (int i = 0; i < rounds; ++i) {
    ms.push_back(timeMs([&] {
      if (!pairOnce(connectionMode::modeBluetooth)) ++failures;
    }));
  }
  std::printf("full pairing over RFCOMM, median of %d: %.0f ms (max %.0f ms, failures: %d)\n",
              rounds, medianMs(ms), std::ranges::max(ms), failures);
  // Becomes the exit code, so a calling script sees a single failed pairing.
  return failures == 0 ? 0 : 1;
}

// Pushes the data from guest to host and rates the bytes that were read. The writer needs a thread
// of its own: once the buffers between the ends are full, Write can go on only while this thread
// reads.
void measureTLS() {
  auto [guest, host] = pairOnce();
  // `pairOnce` fills in both ends or neither, so testing one is enough.
  if (!guest) {
    std::printf("TLS throughput: pairing failed\n");
    return;
  }
  const auto start = clock::now();
  auto writing = std::async(std::launch::async, [g = guest] {
    std::vector<std::byte> block(writeChunk, std::byte{0x5a});
    for (std::size_t sent = 0; sent < transferBytes; sent += block.size()) {
      if (!g->Write(block)) return false;
    }
    return true;
  });
  std::vector<std::byte> buffer(readChunk);
  std::size_t got = 0;
  while (got < transferBytes) {
    auto n = host->Read(buffer);
    if (!n) break;
    got += *n;
  }
  // The clock stops at the last byte read, before the wait for the writer thread.
  const double elapsed = seconds(clock::now() - start).count();
  const bool wrote = writing.get();
  // The amount is binary but the rate decimal: 1 GiB in one second prints as 1074 MB/s.
  std::printf("TLS over loopback TCP, 1 GiB: %.0f MB/s%s\n",
              static_cast<double>(got) / elapsed / 1e6,
              wrote && got == transferBytes ? "" : " (incomplete)");
  (void)guest->Close();
  (void)host->Close();
}

using sail::testing::stalledStrangers;

// A guest pairing while strangers on `addresses` loopback addresses hold three stalled
// connections each and dial again as soon as the host closes one. The guest dials once the
// strangers are in, after `holding` more; the time runs from its dial to both ends paired.
double pairAmongStrangers(int addresses, stalledStrangers::stall how, clock::duration holding,
                          bool& paired) {
  // Set before the early returns, so that the caller counts each of them as a failure.
  paired = false;
  auto offer = listen(token{}, {ipv4{127, 0, 0, 1}}, connectionMode::modeLAN, loopbackOptions());
  if (!offer) return 0;
  auto key = parseCode(code(offer->inv));
  if (!key) {
    (void)offer->listener->Close();
    return 0;
  }
  // The way out for the accepting thread, which could otherwise go on serving strangers after the
  // guest has failed. That thread holds `stop` by reference, so it has to finish before this
  // function returns.
  canceller stop = canceller::derive(token{});
  auto hosting = std::async(
      std::launch::async, [&, o = *offer] { return acceptPair(stop.tok(), o, loopbackOptions()); });
  // Lives until the function returns, so the strangers are around for the whole timed stretch.
  stalledStrangers strangers(key->port, addresses, how);
  const auto limit = clock::now() + std::chrono::seconds(10);
  // The time limit keeps a run from hanging when some dials never arrive; the guest then goes
  // ahead with fewer strangers in place.
  while (strangers.dials() < stalledStrangers::perAddress * addresses && clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(holding);
  const auto start = clock::now();
  auto joined = joinPair(token{}, *key, loopbackOptions());
  if (!joined) stop.cancel();
  // Waiting for the host before reading the clock makes the time run until the slower end is done.
  auto hosted = hosting.get();
  const double ms = std::chrono::duration<double, std::milli>(clock::now() - start).count();
  paired = joined && hosted;
  if (joined) (void)joined->conn->Close();
  if (hosted) (void)hosted->conn->Close();
  return ms;
}

// Covers two kinds of stall, two holding times and six address counts: 24 printed lines of seven
// runs each, 168 pairings in all.
void measureStrangers() {
  constexpr int runs = 7;
  const struct {
    stalledStrangers::stall how;
    const char* name;
  } kinds[] = {{stalledStrangers::stall::silent, "silent"},
               {stalledStrangers::stall::afterTLS, "after TLS"}};
  for (const auto& kind : kinds) {
    for (const auto holding : {std::chrono::milliseconds(0), std::chrono::milliseconds(1000)}) {
      for (const int addresses : {1, 2, 4, 8, 16, 64}) {
        std::vector<double> ms;
        int failures = 0;
        for (int i = 0; i < runs; ++i) {
          bool paired = false;
          // A failed run stays among the samples, with 0 when it ended before the guest could
          // dial.
          ms.push_back(pairAmongStrangers(addresses, kind.how, holding, paired));
          if (!paired) ++failures;
        }
        std::printf(
            "pairing among strangers stalling %-9s on %2d address(es), guest %4lld ms after they "
            "are in: median %.0f ms, max %.0f ms of %d (failures: %d)\n",
            kind.name, addresses, static_cast<long long>(holding.count()), medianMs(ms),
            *std::ranges::max_element(ms), runs, failures);
        // Shows each line as soon as it is measured, even when stdout is a pipe and so fully
        // buffered.
        std::fflush(stdout);
      }
    }
  }
}

// Runs `update(block)` over 1 GiB of data on this thread; MB/s.
double primitiveRate(const std::function<void(const std::vector<unsigned char>&)>& update) {
  std::vector<unsigned char> block(writeChunk, 0x5a);
  const auto start = clock::now();
  // The same block is passed each time, so neither file access nor allocation enters the figure.
  for (std::size_t done = 0; done < transferBytes; done += block.size()) update(block);
  return static_cast<double>(transferBytes) / seconds(clock::now() - start).count() / 1e6;
}

// Contexts are set up before the timed loop and finished or freed after it, so the rates cover the
// bulk updates alone.
void measurePrimitives() {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
  const double sha = primitiveRate(
      [md](const std::vector<unsigned char>& b) { EVP_DigestUpdate(md, b.data(), b.size()); });
  unsigned char digest[EVP_MAX_MD_SIZE];
  EVP_DigestFinal_ex(md, digest, nullptr);
  EVP_MD_CTX_free(md);

  EVP_CIPHER_CTX* gcm = EVP_CIPHER_CTX_new();
  const unsigned char key[32] = {1};
  const unsigned char iv[12] = {2};
  EVP_EncryptInit_ex(gcm, EVP_aes_256_gcm(), nullptr, key, iv);
  // Each update overwrites the same output. The extra 16 bytes are room for one more AES block,
  // which GCM does not use, as it writes as many bytes as it is given.
  std::vector<unsigned char> out(writeChunk + 16);
  const double aes = primitiveRate([&](const std::vector<unsigned char>& b) {
    int len = 0;
    EVP_EncryptUpdate(gcm, out.data(), &len, b.data(), static_cast<int>(b.size()));
  });
  EVP_CIPHER_CTX_free(gcm);
  std::printf("single core, this run: SHA-256 %.0f MB/s, AES-256-GCM %.0f MB/s\n", sha, aes);
}

}  // namespace

// `--bluetooth [N]` measures N pairings over RFCOMM; `--strangers` only the pairing among
// strangers.
int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--bluetooth") {
    // atoi yields 0 for text that is not a number; that and negative counts become one round, so
    // there is a sample to report.
    return measureBluetoothPairing(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
  }
  if (argc > 1 && std::string_view(argv[1]) == "--strangers") {
    measureStrangers();
    return 0;
  }
  measureListen();
  measurePairing();
  measureStrangers();
  measureTLS();
  measurePrimitives();
  // On this path failures show only in the printed lines, not in the exit code.
  return 0;
}
