/*
 * Packs a Bluetooth address into the Winsock structures of a service registration, held in one
 * heap block whose members point at each other. Returning the pointer leaves those links valid,
 * but a copy of the block would still point into the original.
 */
#include "bluetooth/service_record_windows.h"

#include <cstring>

#include "bluetooth/socket_address.h"

namespace sail {
namespace {

static_assert(sizeof(SOCKADDR_BTH) == socketAddressSize);
// This size holds only with 64-bit pointers, so a 32-bit build stops here.
static_assert(sizeof(WSAQUERYSETW) == 120);

constexpr GUID transferService = {
    0x5E2B7C94, 0x0D3A, 0x4F61, {0x9B, 0x8E, 0x27, 0xC4, 0xD1, 0xA6, 0xF3, 0x05}};
// Winsock takes the name as a writable string; it never writes to it.
wchar_t instanceName[] = L"Sail Courier";

}  // namespace

SOCKADDR_BTH socketAddressOf(btAddress at) {
  const socketAddressBytes bytes = encodeSocketAddress(at);
  SOCKADDR_BTH out;
  std::memcpy(&out, bytes.data(), bytes.size());
  return out;
}

std::unique_ptr<serviceRecord> buildServiceRecord(btAddress at) {
  auto r = std::make_unique<serviceRecord>();
  // Members not set below reach Winsock as zero or null.
  std::memset(r.get(), 0, sizeof *r);
  r->address = socketAddressOf(at);
  r->serviceClass = transferService;
  r->socketAddress.LocalAddr.lpSockaddr = reinterpret_cast<sockaddr*>(&r->address);
  r->socketAddress.LocalAddr.iSockaddrLength = sizeof r->address;
  r->socketAddress.iSocketType = SOCK_STREAM;
  r->socketAddress.iProtocol = BTHPROTO_RFCOMM;
  r->query.dwSize = sizeof r->query;
  r->query.lpszServiceInstanceName = instanceName;
  r->query.lpServiceClassId = &r->serviceClass;
  r->query.dwNameSpace = NS_BTH;
  r->query.dwNumberOfCsAddrs = 1;
  r->query.lpcsaBuffer = &r->socketAddress;
  return r;
}

}  // namespace sail
