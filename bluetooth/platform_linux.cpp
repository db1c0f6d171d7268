// Bluetooth on Linux through the kernel's RFCOMM sockets. The kernel's Bluetooth headers are not
// part of the C library, so the few definitions used here are spelled out; they are fixed ABI.
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bluetooth/adapters.h"
#include "bluetooth/platform.h"
#include "bluetooth/service_linux.h"
#include "net/socket_gate.h"

namespace sail {
namespace {

constexpr int protoHci = 1;
constexpr int protoRfcomm = 3;
constexpr int solBluetooth = 274;
constexpr int optSecurity = 4;
constexpr std::uint8_t securityMedium = 2;  // an authenticated link
// Both request numbers encode the size of an int, not that of the struct passed along; building
// them from the struct's size would give numbers the kernel does not know.
constexpr unsigned long hciGetDevList = _IOR('H', 210, int);
constexpr unsigned long hciGetDevInfo = _IOR('H', 211, int);
constexpr std::uint32_t hciUp = 1u << 0;
constexpr std::uint16_t maxAdapters = 16;

// Laid out as the kernel reads it: family at byte 0, radio at 2, channel at 8, padded to 10 bytes
// in all. Reordering or resizing a field breaks bind, connect and both name lookups.
struct rfcommAddress {
  sa_family_t family;
  std::uint8_t radio[6];  // least significant byte first
  std::uint8_t channel;
};

struct btSecurity {
  std::uint8_t level;
  std::uint8_t keySize;
};

struct hciDeviceRequest {
  std::uint16_t id;
  std::uint32_t options;
};

struct hciDeviceList {
  std::uint16_t count;
  hciDeviceRequest devices[maxAdapters];
};

// The kernel fills the whole struct, so the fields unused here must stay to keep radio and flags
// at their offsets and the buffer large enough.
struct hciDeviceInfo {
  std::uint16_t id;
  char name[8];
  std::uint8_t radio[6];
  std::uint32_t flags;
  std::uint8_t type;
  std::uint8_t features[8];
  std::uint32_t packetType, linkPolicy, linkMode;
  std::uint16_t aclMtu, aclPackets, scoMtu, scoPackets;
  std::uint32_t stats[10];
};

std::uint64_t radioOf(const std::uint8_t (&bytes)[6]) {
  std::uint64_t radio = 0;
  // Starts at the last byte, the most significant: 01 02 03 04 05 06 in memory gives
  // 0x060504030201. addressOf writes the bytes back in the same layout.
  for (int i = 5; i >= 0; --i) radio = radio << 8 | bytes[i];
  return radio;
}

rfcommAddress addressOf(btAddress a) {
  rfcommAddress out{};
  out.family = AF_BLUETOOTH;
  for (int i = 0; i < 6; ++i) out.radio[i] = static_cast<std::uint8_t>(a.radio >> (8 * i));
  // Channel 0 asks the kernel to choose one; a plain cast of anyChannel would give 255.
  out.channel = a.port == anyChannel ? 0 : static_cast<std::uint8_t>(a.port);
  return out;
}

error lastError(const char* operation) {
  return osError(errno, operation);
}

result<std::uint64_t> poweredRadio(int hci) {
  hciDeviceList list{};
  // Going in, count is the room in devices; coming back, it is the number filled in.
  list.count = maxAdapters;
  if (::ioctl(hci, hciGetDevList, &list) < 0) return fail(lastError("HCIGETDEVLIST"));
  std::vector<adapterRow> rows;
  for (std::uint16_t i = 0; i < list.count && i < maxAdapters; ++i) {
    hciDeviceInfo info{};
    info.id = list.devices[i].id;
    // An adapter that can't be queried, such as one unplugged since the list was read, is left out
    // rather than failing the lookup.
    if (::ioctl(hci, hciGetDevInfo, &info) < 0) continue;
    rows.push_back({info.id, (info.flags & hciUp) != 0, radioOf(info.radio)});
  }
  return defaultRadio(rows);
}

class linuxBluetooth final : public bluetoothPlatform {
 public:
  result<std::uint64_t> localRadio() override {
    const int hci = ::socket(AF_BLUETOOTH, SOCK_RAW | SOCK_CLOEXEC, protoHci);
    if (hci < 0) return fail(lastError("socket"));
    auto radio = poweredRadio(hci);
    ::close(hci);
    // A radio that bluetoothd does not manage is not usable for pairing.
    if (radio && *radio != 0 && !bluezRunning())
      return fail(std::string("蓝牙服务（bluetoothd）未运行"));
    return radio;
  }

  result<nativeSocket> open() override {
    const int s = ::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, protoRfcomm);
    if (s < 0) return fail(lastError("socket"));
    const btSecurity security{securityMedium, 0};
    if (::setsockopt(s, solBluetooth, optSecurity, &security, sizeof security) != 0) {
      // errno is read before close, which may overwrite it.
      auto failed = lastError("setsockopt");
      ::close(s);
      return fail(failed);
    }
    return s;
  }

  socketAddress encode(const endpoint& at) const override {
    const btAddress* a = at.bluetooth();
    if (a == nullptr) return {};
    const rfcommAddress in = addressOf(*a);
    socketAddress out;
    std::memcpy(out.bytes.data(), &in, sizeof in);
    out.length = sizeof in;
    return out;
  }

  result<endpoint> decode(const socketAddress& name) const override {
    rfcommAddress a{};
    // A name shorter than the struct leaves the rest zero, so an empty one has family 0 and fails
    // the check below.
    std::memcpy(&a, name.bytes.data(), std::min<std::size_t>(name.length, sizeof a));
    if (a.family != AF_BLUETOOTH) return fail(std::string("无法识别蓝牙设备地址"));
    return btAddress{radioOf(a.radio), a.channel};
  }

  status advertise(btAddress at, bool publish) override {
    return publish ? services_.publish(at) : services_.withdraw(at);
  }

 private:
  serviceRegistry services_;
};

}  // namespace

bluetoothPlatform& systemBluetooth() {
  // Built on the first call; its destructor at exit runs the registry's, which unregisters
  // profiles still published.
  static linuxBluetooth platform;
  return platform;
}

}  // namespace sail
