// The Windows window as a host whose firewall keeps guests out, for the documentation's picture
// and the window's tests: the real window and controller over layers that only make up a key
// (nothing listens) and a machine whose interface table and firewall answers are set here; only
// whether a command can mend the firewall is this program's own. It hosts at once and runs until
// the window is closed.
// windows.h comes before the other system headers, which build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include "app/reachability.h"
#include "app/system_environment.h"
#include "app/win32/main_window.h"
#include "app/win32/ui_thread.h"
#include "app/win32/win32_view.h"
#include "app/window_events.h"
#include "pairing/invitation.h"
#include "tests/app_fakes.h"

namespace {

using namespace sail;

// A host that shows a key of a made-up certificate and secret and waits until the pairing ends.
class keyOnlyLayers final : public layers {
 public:
  result<hostOffer> listen(const token&, const std::vector<ipv4>& addresses,
                           connectionMode mode) override {
    hostOffer offer;
    offer.inv.mode = mode;
    offer.inv.ips = addresses;
    offer.inv.port = 53217;
    for (std::size_t i = 0; i < offer.inv.pin.size(); ++i) {
      offer.inv.pin[i] = static_cast<std::uint8_t>(i * 151 + 7);
    }
    for (std::size_t i = 0; i < offer.inv.secret.size(); ++i) {
      offer.inv.secret[i] = static_cast<std::uint8_t>(i * 73 + 41);
    }
    return offer;
  }
  result<pairedLink> acceptPair(const token& tok, hostOffer) override {
    (void)waitAny({&tok});
    return fail(tok.reason());
  }
  result<pairedLink> joinPair(const token& tok, const invitation&) override {
    return fail(tok.reason());
  }
  std::shared_ptr<session> makeSession(pairedLink, std::shared_ptr<transferUI>) override {
    return nullptr;
  }
};

// A public network whose firewall is on and has no rule for this program.
reachFacts publicWithoutRule(ipv4 ip) {
  reachFacts facts;
  facts.addresses = {{ip, networkCategory::publicNetwork}};
  facts.domain = facts.privateNetwork = facts.publicNetwork = profileState{};
  facts.rules = std::vector<programRule>{};
  return facts;
}

void run(mainWindow& window) {
  win32View view(window);
  testing::fakeEnvironment machine;
  machine.home = systemEnvironment().homeDirectory();
  machine.table = {testing::interfaceRow("WLAN", {"192.168.137.1/24"})};
  machine.setFacts(publicWithoutRule(ipv4(192, 168, 137, 1)));
  // Whether the firewall can be mended from here is this program's own: its path decides.
  machine.canApply = [](const firewallFix& fix) { return !firewallCommand(fix).empty(); };
  desktop d(view, machine, std::make_unique<keyOnlyLayers>());
  (void)startDesktop(d, startIn(window));
  d.host();
  runMessageLoop(window);
  window.setEvents({});
}

}  // namespace

int main() {
  const uiThread ui;  // outlives the window
  auto window = mainWindow::create(GetModuleHandleW(nullptr));
  if (window) run(**window);
  return window ? 0 : 1;
}
