// The interface table of a Windows machine: adapters, their status and unicast IPv4 addresses
// from GetAdaptersAddresses, the wired-adapter facts from each row of the interface table.

// winsock2.h goes first, as windows.h alone would bring in the old winsock.h; netioapi.h declares
// MIB_IF_ROW2 only after ws2tcpip.h.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>
// clang-format on

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/utf16_windows.h"
#include "net/adapter_rows.h"

namespace sail {
namespace {

// MIB_IF_ENTRY_LEVEL MibIfEntryNormal: the row with its statistics.
constexpr int mibIfEntryNormal = 0;
// A table that grows between the size query and the read is read again, a bounded number of
// times.
constexpr int listAttempts = 4;
constexpr ULONG firstListSize = 16 * 1024;

using getIfEntry2ExFn = DWORD(WINAPI*)(int level, MIB_IF_ROW2* row);

struct moduleFree {
  void operator()(HMODULE m) const { ::FreeLibrary(m); }
};
using moduleHandle = std::unique_ptr<std::remove_pointer_t<HMODULE>, moduleFree>;

// iphlpapi.dll of the system folder, for GetIfEntry2Ex, which older import libraries do not
// declare.
moduleHandle loadIpHelper() {
  return moduleHandle(::LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

// Null when the module is missing or this Windows lacks the function.
getIfEntry2ExFn findGetIfEntry2Ex(const moduleHandle& module) {
  if (!module) return nullptr;
  return reinterpret_cast<getIfEntry2ExFn>(
      reinterpret_cast<void*>(::GetProcAddress(module.get(), "GetIfEntry2Ex")));
}

std::optional<winnet::ifRowFacts> readRow(getIfEntry2ExFn getRow, std::uint32_t index) {
  if (getRow == nullptr) return std::nullopt;
  auto row = std::make_unique<MIB_IF_ROW2>();  // zero-filled; about 1.3 KiB
  row->InterfaceIndex = index;
  if (getRow(mibIfEntryNormal, row.get()) != NO_ERROR) return std::nullopt;
  winnet::ifRowFacts facts;
  facts.type = row->Type;
  facts.interfaceAndOperStatusFlags = row->InterfaceAndOperStatusFlags.HardwareInterface ? 1 : 0;
  facts.operStatus = static_cast<std::uint32_t>(row->OperStatus);
  return facts;
}

std::string friendlyName(const IP_ADAPTER_ADDRESSES& a) {
  if (a.FriendlyName == nullptr) return {};
  return utf8(a.FriendlyName);
}

winnet::adapterFacts describe(const IP_ADAPTER_ADDRESSES& a) {
  winnet::adapterFacts facts;
  facts.name = friendlyName(a);
  facts.index = a.IfIndex;
  facts.operStatus = static_cast<std::uint32_t>(a.OperStatus);
  facts.ifType = a.IfType;
  for (const IP_ADAPTER_UNICAST_ADDRESS* u = a.FirstUnicastAddress; u != nullptr; u = u->Next) {
    const sockaddr* sa = u->Address.lpSockaddr;
    if (sa == nullptr || sa->sa_family != AF_INET) continue;
    const auto& in = reinterpret_cast<const sockaddr_in*>(sa)->sin_addr;
    const auto* b = reinterpret_cast<const std::uint8_t*>(&in);
    facts.addresses.push_back({ipv4(b[0], b[1], b[2], b[3]), u->OnLinkPrefixLength});
  }
  return facts;
}

// The adapter list in a buffer of its own; null when it cannot be read.
std::unique_ptr<std::byte[]> adapterList() {
  constexpr ULONG flags =
      GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = firstListSize;
  for (int attempt = 0; attempt < listAttempts; ++attempt) {
    auto buffer = std::make_unique<std::byte[]>(size);
    auto* first = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get());
    const ULONG rc = ::GetAdaptersAddresses(AF_INET, flags, nullptr, first, &size);
    if (rc == NO_ERROR) return buffer;
    if (rc != ERROR_BUFFER_OVERFLOW) return nullptr;
  }
  return nullptr;
}

}  // namespace

std::vector<netInterface> systemInterfaces() {
  const auto list = adapterList();
  if (!list) return {};
  const moduleHandle ipHelper = loadIpHelper();
  const getIfEntry2ExFn getRow = findGetIfEntry2Ex(ipHelper);
  std::vector<netInterface> table;
  for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(list.get()); a != nullptr;
       a = a->Next) {
    const winnet::adapterFacts facts = describe(*a);
    // Only a link that is up can be wired, so only its row is read.
    std::optional<winnet::ifRowFacts> row;
    if (facts.operStatus == winnet::operStatusUp) row = readRow(getRow, facts.index);
    table.push_back(winnet::adapterRow(facts, row));
  }
  return table;
}

}  // namespace sail
