// The service record that advertises the transfer service in Windows' Bluetooth service
// database: a WSAQUERYSETW and everything it points to, kept together in one block.
#pragma once

#include <memory>

#include "bluetooth/address.h"
#include "net/winsock_windows.h"
// clang-format off
#include <ws2bth.h>
// clang-format on

namespace sail {

struct serviceRecord {
  SOCKADDR_BTH address;
  GUID serviceClass;
  CSADDR_INFO socketAddress;
  WSAQUERYSETW query;
};

// The record for the listener at `at`; `query` is what WSASetServiceW takes.
[[nodiscard]] std::unique_ptr<serviceRecord> buildServiceRecord(btAddress at);

// The RFCOMM socket address of `at`.
[[nodiscard]] SOCKADDR_BTH socketAddressOf(btAddress at);

}  // namespace sail
