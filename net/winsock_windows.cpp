#include "net/winsock_windows.h"

namespace sail {

status startWinsock() {
  // A function-local static is initialised exactly once, even when threads race to it.
  static const status started = []() -> status {
    WSADATA data{};
    if (const int code = ::WSAStartup(MAKEWORD(2, 2), &data); code != 0) {
      return fail(osError(code, "WSAStartup"));
    }
    return {};
  }();
  return started;
}

}  // namespace sail
