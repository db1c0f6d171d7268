/*
 * Compares the raw memory of the Bluetooth structures built for Windows with byte images made
 * independently. The socket address is held against the portable encoder, then the query set, its
 * service class and its address entry against bytes laid out by hand. The pointer fields are
 * compared with addresses inside the same record, which shows that its parts refer to each other.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "bluetooth/bluetooth.h"
#include "bluetooth/service_record_windows.h"
#include "bluetooth/socket_address.h"

namespace sail::testing {
namespace {

template <class T>
std::vector<std::uint8_t> bytesOf(const T& value) {
  std::vector<std::uint8_t> out(sizeof value);
  std::memcpy(out.data(), &value, sizeof value);
  return out;
}

template <class T>
void put(std::vector<std::uint8_t>& image, std::size_t at, const T& value) {
  // Nothing here checks bounds: at + sizeof value must lie within image.
  std::memcpy(image.data() + at, &value, sizeof value);
}

TEST(serviceRecord, socketAddressIsTheThirtyPortableBytes) {
  const btAddress at{0x0011223344AAull, 5};
  const SOCKADDR_BTH a = socketAddressOf(at);
  const socketAddressBytes expected = encodeSocketAddress(at);
  EXPECT_EQ(bytesOf(a), std::vector<std::uint8_t>(expected.begin(), expected.end()));
  EXPECT_EQ(a.addressFamily, AF_BTH);
  EXPECT_EQ(a.btAddr, 0x0011223344AAull);
  EXPECT_EQ(a.port, 5u);
}

// Every byte of the query set: the listed fields, zero everywhere else.
TEST(serviceRecord, querySetByteForByte) {
  const auto r = buildServiceRecord({0xA1B2C3D4E5F6ull, 17});
  // 120 is the size of the structure with 8-byte pointers, padding included, so this comparison
  // fits 64-bit builds.
  std::vector<std::uint8_t> image(120, 0);
  put<DWORD>(image, offsetof(WSAQUERYSETW, dwSize), 120);
  put(image, offsetof(WSAQUERYSETW, lpszServiceInstanceName), r->query.lpszServiceInstanceName);
  put(image, offsetof(WSAQUERYSETW, lpServiceClassId), &r->serviceClass);
  put<DWORD>(image, offsetof(WSAQUERYSETW, dwNameSpace), 16);
  put<DWORD>(image, offsetof(WSAQUERYSETW, dwNumberOfCsAddrs), 1);
  put(image, offsetof(WSAQUERYSETW, lpcsaBuffer), &r->socketAddress);
  EXPECT_EQ(bytesOf(r->query), image);

  EXPECT_EQ(std::wstring(r->query.lpszServiceInstanceName), L"Sail Courier");
  // A GUID holds its first three fields little-endian: 5E2B7C94 lies in memory as 94 7C 2B 5E,
  // while the last eight bytes keep their written order.
  const std::vector<std::uint8_t> guid = {0x94, 0x7C, 0x2B, 0x5E, 0x3A, 0x0D, 0x61, 0x4F,
                                          0x9B, 0x8E, 0x27, 0xC4, 0xD1, 0xA6, 0xF3, 0x05};
  EXPECT_EQ(bytesOf(r->serviceClass), guid);

  CSADDR_INFO csa{};
  // Clears the padding as well, which bytesOf copies and {} need not zero.
  std::memset(&csa, 0, sizeof csa);
  csa.LocalAddr.lpSockaddr = reinterpret_cast<sockaddr*>(&r->address);
  csa.LocalAddr.iSockaddrLength = 30;
  csa.iSocketType = 1;
  csa.iProtocol = 3;
  EXPECT_EQ(bytesOf(r->socketAddress), bytesOf(csa));
  const socketAddressBytes address = encodeSocketAddress({0xA1B2C3D4E5F6ull, 17});
  EXPECT_EQ(bytesOf(r->address), std::vector<std::uint8_t>(address.begin(), address.end()));
}

}  // namespace
}  // namespace sail::testing
