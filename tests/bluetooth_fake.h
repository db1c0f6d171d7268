// A stand-in for the system's Bluetooth: "RFCOMM" sockets are local stream sockets whose names
// carry a radio and a channel, so the listener and dialling code run unchanged over them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bluetooth/platform.h"

namespace sail::testing {

class fakeBluetooth final : public bluetoothPlatform {
 public:
  // The step that fails (with an operating-system error) when set.
  enum class step { none, radio, open, bind, listen, localAddress, advertise };

  std::uint64_t radio = 0x0011223344AAull;
  step failing = step::none;
  // The channel the "system" assigns when binding; nullopt: the next free one from 1 to 30.
  std::optional<std::uint32_t> assigned;
  // The next this many peerAddress calls fail as for a peer that has already left.
  std::atomic<int> peerFailures{0};
  // Connecting to this radio never completes.
  std::uint64_t silentRadio = 0xDEADDEADDEADull;

  fakeBluetooth() = default;
  ~fakeBluetooth() override;
  fakeBluetooth(const fakeBluetooth&) = delete;
  fakeBluetooth& operator=(const fakeBluetooth&) = delete;

  result<std::uint64_t> localRadio() override;
  result<nativeSocket> open() override;
  socketAddress encode(const endpoint& at) const override;
  result<endpoint> decode(const socketAddress& a) const override;
  status bind(nativeSocket s, const endpoint& at) override;
  status listen(nativeSocket s, int backlog) override;
  result<endpoint> localAddress(nativeSocket s) override;
  result<endpoint> peerAddress(nativeSocket s) override;
  result<bool> connect(nativeSocket s, const endpoint& to) override;
  status advertise(btAddress at, bool publish) override;

  // Every socket handed out by open, in order.
  std::vector<nativeSocket> opened() const;
  // "+<text>" for each publication, "-<text>" for each withdrawal, in order.
  std::vector<std::string> adverts() const;
  // The far end of the last silent dial: it sees the end once the dialling socket is closed.
  nativeSocket silentPeer() const;

 private:
  mutable std::mutex mu_;
  std::vector<nativeSocket> opened_;
  std::vector<std::string> adverts_;
  std::uint32_t nextChannel_ = 0;
  std::uint64_t nextGuest_ = 0;
  nativeSocket silentPeer_ = -1;
};

// True once nothing refers to the descriptor `s` any more.
bool descriptorClosed(nativeSocket s);
// True once the peer of `s` has gone.
bool peerGone(nativeSocket s);

}  // namespace sail::testing
