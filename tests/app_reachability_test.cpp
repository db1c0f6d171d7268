// The host tells while it waits when the firewall keeps guests out, and mends it on request.
#include <gtest/gtest.h>

#include "app/reachability.h"
#include "base/system_words.h"
#include "tests/app_fakes.h"

namespace sail::testing {
namespace {

namespace fp = firewallProfiles;

const char* const waiting = "可用地址：192.168.1.20。请将密钥发送给对方。";
const std::string noRuleText = "对方无法连接本机：" + std::string(words::firewall) +
                               "在公用网络（192.168.1.20）上没有允许帆影速递的规则。";

const programRule allowPublic{.allow = true, .profiles = fp::publicNetwork};
const programRule blockPublic{.allow = false, .profiles = fp::publicNetwork};

class hostReachability : public ::testing::Test, public desktopFixture {
 protected:
  hostReachability() { env.table = {interfaceRow("wlan0", {"192.168.1.20/24"})}; }

  // Hosts and runs the UI queue until the check's answer is on show (it always sets the help
  // line's tooltip, empty unless blocked).
  void hostAndCheck() {
    ui.tips.erase(control::pairHelp);
    d->host();
    ASSERT_EQ(d->currentState(), desktop::state::hosting);
    ASSERT_TRUE(ui.runUntil([&] { return ui.tips.contains(control::pairHelp); }));
  }
};

TEST_F(hostReachability, aBlockedHostSaysWhyAndTheFixMakesItReachable) {
  env.setFacts(publicNetworkFacts({}));
  env.setFactsAfterFix(publicNetworkFacts({allowPublic}));
  hostAndCheck();
  EXPECT_EQ(ui.texts[control::pairHelp], noRuleText);
  EXPECT_EQ(ui.tips[control::pairHelp], noRuleText);
  EXPECT_TRUE(ui.visible[control::firewall]);
  EXPECT_TRUE(ui.enabled[control::firewall]);
  EXPECT_EQ(ui.texts[control::firewall], "允许通过防火墙");
  EXPECT_EQ(env.checkedAddresses(), std::vector{ipv4(192, 168, 1, 20)});

  d->fixFirewall();
  EXPECT_FALSE(ui.enabled[control::firewall]) << "one prompt at a time";
  ASSERT_TRUE(ui.runUntil([&] { return ui.texts[control::pairHelp] == waiting; }));
  const std::vector<firewallFix> applied{{firewallFixKind::addAllowRule, fp::publicNetwork}};
  EXPECT_EQ(env.fixes(), applied);
  EXPECT_FALSE(ui.visible[control::firewall]);
  EXPECT_EQ(ui.tips[control::pairHelp], "");
  EXPECT_EQ(d->currentState(), desktop::state::hosting);
}

TEST_F(hostReachability, decliningTheElevationLeavesEverythingAsItWas) {
  env.setFacts(publicNetworkFacts({blockPublic}));
  env.refuseFix();
  hostAndCheck();
  EXPECT_EQ(ui.texts[control::firewall], "删除阻止规则");
  d->fixFirewall();
  ASSERT_TRUE(ui.runUntil([&] { return env.checks() == 2 && ui.enabled[control::firewall]; }));
  EXPECT_EQ(ui.texts[control::pairHelp],
            "对方无法连接本机：" + std::string(words::firewall) +
                "中有阻止帆影速递的规则，公用网络（192.168.1.20）上的连接会被拦截。");
  EXPECT_TRUE(ui.visible[control::firewall]);
}

TEST_F(hostReachability, leavingHostingTakesTheSentenceAndTheActionAway) {
  env.setFacts(publicNetworkFacts({}));
  // Paired from a blocked host: a guest on another network got through.
  hostAndCheck();
  ASSERT_TRUE(ui.visible[control::firewall]);
  ASSERT_TRUE(below->pairResults.tryPut(std::make_shared<fakeConnection>()));
  ASSERT_TRUE(ui.runUntil([&] { return d->currentState() == desktop::state::paired; }));
  EXPECT_FALSE(ui.visible[control::firewall]);
  EXPECT_EQ(ui.tips[control::pairHelp], "");

  // "结束配对" while the firewall is blocked.
  d->reset();
  hostAndCheck();
  ASSERT_TRUE(ui.visible[control::firewall]);
  d->reset();
  EXPECT_FALSE(ui.visible[control::firewall]);
  EXPECT_EQ(ui.tips[control::pairHelp], "");
  d->fixFirewall();  // a click that arrives late does nothing
  EXPECT_TRUE(env.fixes().empty());
}

// Where no command can be built safely (the program's path holds a "%"), no button is offered:
// the sentence says what an administrator can do instead.
TEST_F(hostReachability, withoutASafeCommandTheSentenceSaysWhatAnAdministratorCanDo) {
  env.canApply = [](const firewallFix&) { return false; };
  const std::string byHand =
      "有管理员权限的用户可在" + std::string(words::firewall) + "的入站规则中";
  const std::pair<std::vector<programRule>, std::string> cases[] = {
      {{}, noRuleText + byHand + "添加允许帆影速递的规则。"},
      {{blockPublic},
       "对方无法连接本机：" + std::string(words::firewall) +
           "中有阻止帆影速递的规则，公用网络（192.168.1.20）上的连接会被拦截。" + byHand +
           "删除阻止帆影速递的规则。"},
  };
  for (const auto& [rules, text] : cases) {
    env.setFacts(publicNetworkFacts(rules));
    hostAndCheck();
    EXPECT_EQ(ui.texts[control::pairHelp], text);
    EXPECT_EQ(ui.tips[control::pairHelp], text);
    EXPECT_FALSE(ui.visible.contains(control::firewall));
    d->fixFirewall();  // nothing to apply
    EXPECT_TRUE(env.fixes().empty());
    d->reset();
  }
}

TEST_F(hostReachability, reachableUnknownAndNoFirewallShowNothing) {
  reachFacts unknown = publicNetworkFacts({});
  unknown.publicNetwork.reset();  // as under Wine: the profile's state is not implemented
  for (const std::optional<reachFacts>& facts :
       {std::optional(publicNetworkFacts({allowPublic})), std::optional(unknown),
        std::optional<reachFacts>()}) {
    env.setFacts(facts);
    env.resetChecks();
    hostAndCheck();
    EXPECT_EQ(ui.texts[control::pairHelp], waiting);
    EXPECT_FALSE(ui.visible.contains(control::firewall));
    d->reset();
  }
}

TEST_F(hostReachability, bluetoothIsNotChecked) {
  ui.mode = static_cast<int>(connectionMode::modeBluetooth);
  env.setFacts(publicNetworkFacts({}));
  d->host();
  ASSERT_EQ(d->currentState(), desktop::state::hosting);
  ui.drain();
  EXPECT_EQ(env.checks(), 0);
}

}  // namespace
}  // namespace sail::testing
