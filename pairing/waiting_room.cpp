#include "pairing/waiting_room.h"

#include <algorithm>
#include <utility>

namespace sail {
namespace {

// Addresses remembered for their rank. Past this, the record of the address that came first and
// has no connection left is forgotten: only strangers on more addresses than this gain from it.
constexpr std::size_t rememberedAddresses = 1024;

}  // namespace

waitingRoom::waitingRoom(std::size_t perAddress, std::size_t capacity)
    : perAddress_(perAddress), capacity_(capacity) {}

waitingRoom::~waitingRoom() {
  for (const waiting& w : waiting_) (void)w.g.conn->Close();
}

connPtr waitingRoom::enter(guest arrival) {
  std::lock_guard lock(mu_);
  const std::uint64_t number = ++arrivals_;
  if (arrival.address) {
    record& r = recordOf(*arrival.address);
    if (r.since == 0) r.since = number;
    if (r.present >= perAddress_) return arrival.conn;
    ++r.present;
  }
  const place in = waiting_.insert(waiting_.end(), {std::move(arrival), number});
  if (waiting_.size() <= capacity_) {
    wakers_.notifyAll();
    return nullptr;
  }
  const place out = last();
  const bool turnedAway = out == in;
  connPtr leaving = std::move(out->g.conn);
  release(out->g.address);
  waiting_.erase(out);
  if (!turnedAway) wakers_.notifyAll();
  return leaving;
}

std::optional<waitingRoom::guest> waitingRoom::next() {
  std::lock_guard lock(mu_);
  if (waiting_.empty()) return std::nullopt;
  const place first = std::ranges::min_element(
      waiting_, [this](const waiting& a, const waiting& b) { return before(a, b); });
  guest g = std::move(first->g);
  waiting_.erase(first);
  return g;
}

void waitingRoom::ended(const std::optional<ipv4>& address, bool paired) {
  if (!address) return;
  std::lock_guard lock(mu_);
  record& r = recordOf(*address);
  if (!paired) ++r.failed;
  release(address);
}

bool waitingRoom::ready() const {
  std::lock_guard lock(mu_);
  return !waiting_.empty();
}

// Fewer failed handshakes first, then the address that came later, then the connection that
// came first. A peer without an address ranks as an address that came with it.
bool waitingRoom::before(const waiting& a, const waiting& b) const {
  auto rank = [this](const waiting& w) -> std::pair<std::size_t, std::uint64_t> {
    if (!w.g.address) return {0, w.arrival};
    const record& r = addresses_.at(*w.g.address);
    return {r.failed, r.since};
  };
  const auto [aFailed, aSince] = rank(a);
  const auto [bFailed, bSince] = rank(b);
  if (aFailed != bFailed) return aFailed < bFailed;
  if (aSince != bSince) return aSince > bSince;
  return a.arrival < b.arrival;
}

waitingRoom::place waitingRoom::last() {
  return std::ranges::max_element(
      waiting_, [this](const waiting& a, const waiting& b) { return before(a, b); });
}

waitingRoom::record& waitingRoom::recordOf(const ipv4& address) {
  if (auto found = addresses_.find(address); found != addresses_.end()) return found->second;
  if (addresses_.size() >= rememberedAddresses) {
    auto oldest = addresses_.end();
    for (auto it = addresses_.begin(); it != addresses_.end(); ++it) {
      if (it->second.present == 0 &&
          (oldest == addresses_.end() || it->second.since < oldest->second.since)) {
        oldest = it;
      }
    }
    if (oldest != addresses_.end()) addresses_.erase(oldest);
  }
  return addresses_[address];
}

void waitingRoom::release(const std::optional<ipv4>& address) {
  if (!address) return;
  if (auto found = addresses_.find(*address); found != addresses_.end() && found->second.present) {
    --found->second.present;
  }
}

}  // namespace sail
