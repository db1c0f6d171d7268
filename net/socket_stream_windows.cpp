#include "base/cancel.h"
#include "net/socket_stream.h"
#include "net/tcp.h"

namespace sail {

// Windows has no local socket pair: a loopback TCP connection stands in for one. The listener
// lives only until the pair is made; a stranger that connects first is turned away.
result<std::pair<connPtr, connPtr>> socketPair() {
  auto l = listenTCP("127.0.0.1");
  if (!l) return fail(l.error());
  const listenerPtr waiting = *l;
  auto dialled = dialTCP(token{}, "127.0.0.1", waiting->Addr().port);
  if (!dialled) {
    (void)waiting->Close();
    return fail(dialled.error());
  }
  const std::string mine = (*dialled)->LocalAddr().text;
  for (int stranger = 0; stranger < 16; ++stranger) {
    auto accepted = waiting->Accept();
    if (!accepted) break;
    if ((*accepted)->RemoteAddr().text == mine) {
      (void)waiting->Close();
      return std::pair{*dialled, *accepted};
    }
    (void)(*accepted)->Close();
  }
  (void)waiting->Close();
  (void)(*dialled)->Close();
  return fail("无法建立本机回环连接：监听端口被其他程序占用。");
}

}  // namespace sail
