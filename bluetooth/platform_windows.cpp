// Bluetooth on Windows: Winsock's RFCOMM sockets, the radio from bthprops.cpl (loaded from the
// system directory only, and optional: without it there is no adapter), the service record
// through WSASetServiceW.
#include <cstring>
#include <mutex>

#include "base/serial_worker.h"
#include "bluetooth/platform.h"
#include "bluetooth/service_record_windows.h"
#include "bluetooth/socket_address.h"
#include "net/winsock_windows.h"
// clang-format off
#include <bluetoothapis.h>
// clang-format on

namespace sail {
namespace {

static_assert(sizeof(BLUETOOTH_RADIO_INFO) == 520);
static_assert(sizeof(BLUETOOTH_FIND_RADIO_PARAMS) == 4);

using findFirstRadio = HBLUETOOTH_RADIO_FIND(WINAPI*)(const BLUETOOTH_FIND_RADIO_PARAMS*, HANDLE*);
using findRadioClose = BOOL(WINAPI*)(HBLUETOOTH_RADIO_FIND);
using getRadioInfo = DWORD(WINAPI*)(HANDLE, BLUETOOTH_RADIO_INFO*);

struct radioProcedures {
  findFirstRadio first = nullptr;
  findRadioClose close = nullptr;
  getRadioInfo info = nullptr;
  DWORD loadError = 0;
};

// Through the generic procedure type, which converts to any other without a warning.
template <class F>
F procedure(HMODULE m, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(m, name)));
}

const radioProcedures& radioLibrary() {
  static const radioProcedures loaded = [] {
    radioProcedures p;
    HMODULE m = ::LoadLibraryExW(L"bthprops.cpl", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (m == nullptr) {
      p.loadError = ::GetLastError();
      return p;
    }
    p.first = procedure<findFirstRadio>(m, "BluetoothFindFirstRadio");
    p.close = procedure<findRadioClose>(m, "BluetoothFindRadioClose");
    p.info = procedure<getRadioInfo>(m, "BluetoothGetRadioInfo");
    if (p.first == nullptr || p.close == nullptr || p.info == nullptr) {
      p.loadError = ::GetLastError();
      p.first = nullptr;
    }
    return p;
  }();
  return loaded;
}

error lastError(const char* operation) {
  return osError(::WSAGetLastError(), operation);
}

template <class T>
status setOption(SOCKET s, int level, int name, T value, const char* operation) {
  if (::setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value) != 0) {
    return fail(lastError(operation));
  }
  return {};
}

status setNonBlocking(SOCKET s) {
  u_long on = 1;
  if (::ioctlsocket(s, FIONBIO, &on) == SOCKET_ERROR) return fail(lastError("ioctlsocket"));
  return {};
}

class windowsBluetooth final : public bluetoothPlatform {
 public:
  result<std::uint64_t> localRadio() override {
    const radioProcedures& p = radioLibrary();
    if (p.first == nullptr) return fail(osError(static_cast<int>(p.loadError), "bthprops.cpl"));
    BLUETOOTH_FIND_RADIO_PARAMS params{sizeof params};
    HANDLE radio = nullptr;
    HBLUETOOTH_RADIO_FIND find = p.first(&params, &radio);
    if (find == nullptr) {
      return fail(osError(static_cast<int>(::GetLastError()), "BluetoothFindFirstRadio"));
    }
    BLUETOOTH_RADIO_INFO info{};
    info.dwSize = sizeof info;
    const DWORD code = p.info(radio, &info);
    ::CloseHandle(radio);
    p.close(find);
    if (code != 0) return fail(osError(static_cast<int>(code), "BluetoothGetRadioInfo"));
    return static_cast<std::uint64_t>(info.address.ullLong);
  }

  result<nativeSocket> open() override {
    if (auto started = startWinsock(); !started) return fail(started.error());
    const SOCKET s = ::socket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM);
    if (s == INVALID_SOCKET) return fail(lastError("socket"));
    status ready = setNonBlocking(s);
    if (ready) ready = setOption<ULONG>(s, SOL_RFCOMM, SO_BTH_AUTHENTICATE, 1, "setsockopt");
    if (!ready) {
      ::closesocket(s);
      return fail(ready.error());
    }
    return static_cast<nativeSocket>(s);
  }

  socketAddress encode(const endpoint& at) const override {
    const btAddress* a = at.bluetooth();
    if (a == nullptr) return {};
    const socketAddressBytes bytes = encodeSocketAddress(*a);
    socketAddress out;
    std::memcpy(out.bytes.data(), bytes.data(), bytes.size());
    out.length = bytes.size();
    return out;
  }

  // Anything but the 30 bytes of the Bluetooth family reads as an unknown address.
  result<endpoint> decode(const socketAddress& name) const override {
    const std::size_t length = name.length == socketAddressSize ? socketAddressSize : 0;
    auto at = decodeSocketAddress(
        std::span(reinterpret_cast<const std::uint8_t*>(name.bytes.data()), length));
    if (!at) return fail(at.error());
    return endpoint(*at);
  }

  // Withdrawing hands the delete to a task of its own, so that a listener's Close never waits
  // for WSASetServiceW, which can hold its thread while the Bluetooth stack is busy; nobody could
  // act on its failure. Publishing first waits for the deletes still pending, so that a late
  // delete never takes away a record published again on the same channel.
  status advertise(btAddress at, bool publish) override {
    if (!publish) {
      deletes_.post([at] {
        const auto record = buildServiceRecord(at);
        (void)::WSASetServiceW(&record->query, RNRSERVICE_DELETE, 0);
      });
      return {};
    }
    deletes_.settle();
    const auto record = buildServiceRecord(at);
    if (::WSASetServiceW(&record->query, RNRSERVICE_REGISTER, 0) == SOCKET_ERROR) {
      return fail(lastError("WSASetServiceW"));
    }
    return {};
  }

 private:
  serialWorker deletes_;
};

}  // namespace

bluetoothPlatform& systemBluetooth() {
  static windowsBluetooth platform;
  return platform;
}

}  // namespace sail
