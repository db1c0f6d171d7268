// The RFCOMM stream's waiting in 120 ms slices must not cost anything while data is ready: moves
// 64 MiB in the session's 256 KiB chunks over a local socket pair, once through the RFCOMM
// stream code and once through the plain socket stream, and prints both rates and their ratio
// (the RFCOMM one should be at least half the plain one).
//   rfcomm_bench [--quick]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <vector>

#include "bluetooth/rfcomm_conn.h"
#include "net/socket_stream.h"

namespace {

using namespace sail;

constexpr std::size_t chunk = 256 * 1024;

// Seconds to move `total` bytes from `from` to `to` in chunks; negative on failure.
double timeTransfer(connection& from, connection& to, std::size_t total) {
  const std::vector<std::byte> block(chunk, std::byte{0x5A});
  const auto start = std::chrono::steady_clock::now();
  auto writing = std::async(std::launch::async, [&] {
    for (std::size_t sent = 0; sent < total; sent += chunk) {
      if (!from.Write(block)) return false;
    }
    return true;
  });
  std::vector<std::byte> buffer(chunk);
  for (std::size_t got = 0; got < total;) {
    auto r = to.Read(buffer);
    if (!r) return -1;
    got += *r;
  }
  if (!writing.get()) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double rate(double seconds, std::size_t total) {
  return static_cast<double>(total) / (1024.0 * 1024.0) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const std::size_t total = (quick ? 8u : 64u) * 1024 * 1024;
  auto rfcomm = rfcommStandInPair({1, 1}, {2, 1});
  auto plain = socketPair();
  if (!rfcomm || !plain) {
    std::fprintf(stderr, "no socket pair\n");
    return 1;
  }
  const double rfcommSeconds = timeTransfer(*rfcomm->first, *rfcomm->second, total);
  const double plainSeconds = timeTransfer(*plain->first, *plain->second, total);
  if (rfcommSeconds < 0 || plainSeconds < 0) {
    std::fprintf(stderr, "transfer failed\n");
    return 1;
  }
  const double ratio = rate(rfcommSeconds, total) / rate(plainSeconds, total);
  std::printf("%zu MiB in %zu KiB chunks over a local socket pair\n", total >> 20, chunk >> 10);
  std::printf("  RFCOMM stream: %8.1f MiB/s\n", rate(rfcommSeconds, total));
  std::printf("  plain stream:  %8.1f MiB/s\n", rate(plainSeconds, total));
  std::printf("  ratio:         %8.2f (at least 0.50 expected)\n", ratio);
  return ratio >= 0.5 ? 0 : 2;
}
