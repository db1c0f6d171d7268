// The decision whether a guest can reach the host, from synthetic facts of the firewall and the
// network categories, and the texts and firewall commands that follow from it.
#include "app/reachability.h"

#include <gtest/gtest.h>

#include "base/system_words.h"

namespace sail::testing {
namespace {

using enum networkCategory;
namespace fp = firewallProfiles;

// Enabled with default blocking: a guest gets in only through an allow rule. facts() gives this
// state to all three profiles, and single rows replace it.
constexpr profileState on{
    .enabled = true, .blockAllInbound = false, .inboundAllowedByDefault = false};
// With the profile off its rules do not matter, not even a block rule.
constexpr profileState off{
    .enabled = false, .blockAllInbound = false, .inboundAllowedByDefault = false};
// Blocking all inbound traffic beats an allow rule.
constexpr profileState shut{
    .enabled = true, .blockAllInbound = true, .inboundAllowedByDefault = false};
// Inbound traffic passes here without any allow rule.
constexpr profileState open{
    .enabled = true, .blockAllInbound = false, .inboundAllowedByDefault = true};

// profiles is a set of bits, so one rule can cover several profiles, as with fp::domain |
// fp::privateNetwork. The other flags are all set because a disabled, outbound or non-TCP rule is
// not counted.
programRule allowOn(unsigned profiles) {
  return {.enabled = true, .inbound = true, .coversTcp = true, .allow = true, .profiles = profiles};
}
programRule blockOn(unsigned profiles) {
  return {
      .enabled = true, .inbound = true, .coversTcp = true, .allow = false, .profiles = profiles};
}

// Every profile on with default blocking, the given rules, one address per category.
reachFacts facts(std::vector<networkCategory> categories, std::vector<programRule> rules) {
  reachFacts f;
  for (std::size_t i = 0; i < categories.size(); ++i) {
    f.addresses.push_back({ipv4(192, 168, static_cast<std::uint8_t>(i), 10), categories[i]});
  }
  f.domain = f.privateNetwork = f.publicNetwork = on;
  f.rules = std::move(rules);
  return f;
}

reachVerdict blocked(blockCause cause, ipv4 ip, networkCategory category, unsigned inUse) {
  return {.kind = reachKind::blocked,
          .cause = cause,
          .ip = ip,
          .category = category,
          .profilesInUse = inUse};
}
// Verdicts are compared as a whole, so the fields that mean nothing without a block need fixed
// values too. A reachable or unknown verdict is expected to carry exactly these.
reachVerdict plain(reachKind kind, unsigned inUse) {
  return {.kind = kind,
          .cause = blockCause::noAllowRule,
          .ip = {},
          .category = publicNetwork,
          .profilesInUse = inUse};
}

TEST(reachability, decidesFromTheFacts) {
  struct row {
    const char* name;
    reachFacts facts;
    reachVerdict expected;
  };
  // The row with uncounted rules expects noAllowRule, since a counted block rule would give
  // blockRule and a counted allow rule would give reachable. With two networks, a single blocked
  // one decides the verdict and its address is named, while profilesInUse still holds the bits of
  // both. Cases that need one fact changed are appended below.
  std::vector<row> rows = {
      {"allowed on public", facts({publicNetwork}, {allowOn(fp::publicNetwork)}),
       plain(reachKind::reachable, fp::publicNetwork)},
      {"allowed on private only, network public",
       facts({publicNetwork}, {allowOn(fp::privateNetwork)}),
       blocked(blockCause::noAllowRule, ipv4(192, 168, 0, 10), publicNetwork, fp::publicNetwork)},
      {"no rule on private", facts({privateNetwork}, {}),
       blocked(blockCause::noAllowRule, ipv4(192, 168, 0, 10), privateNetwork, fp::privateNetwork)},
      {"allowed on domain", facts({domain}, {allowOn(fp::domain | fp::privateNetwork)}),
       plain(reachKind::reachable, fp::domain)},
      {"block rule wins over allow rule",
       facts({publicNetwork}, {allowOn(fp::publicNetwork), blockOn(fp::publicNetwork)}),
       blocked(blockCause::blockRule, ipv4(192, 168, 0, 10), publicNetwork, fp::publicNetwork)},
      {"block rule for another profile",
       facts({privateNetwork}, {blockOn(fp::publicNetwork), allowOn(fp::privateNetwork)}),
       plain(reachKind::reachable, fp::privateNetwork)},
      {"disabled, outbound and UDP rules do not count",
       facts({publicNetwork}, {{.enabled = false, .allow = false, .profiles = fp::publicNetwork},
                               {.inbound = false, .allow = false, .profiles = fp::publicNetwork},
                               {.coversTcp = false, .allow = false, .profiles = fp::publicNetwork},
                               {.enabled = false, .allow = true, .profiles = fp::publicNetwork}}),
       blocked(blockCause::noAllowRule, ipv4(192, 168, 0, 10), publicNetwork, fp::publicNetwork)},
      {"two networks, the second one blocked",
       facts({privateNetwork, publicNetwork}, {allowOn(fp::privateNetwork)}),
       blocked(blockCause::noAllowRule, ipv4(192, 168, 1, 10), publicNetwork,
               fp::privateNetwork | fp::publicNetwork)},
      {"two networks, both allowed",
       facts({privateNetwork, domain}, {allowOn(fp::privateNetwork | fp::domain)}),
       plain(reachKind::reachable, fp::privateNetwork | fp::domain)},
      {"no addresses", facts({}, {}), plain(reachKind::unknown, 0)},
  };

  reachFacts firewallOff = facts({publicNetwork}, {blockOn(fp::publicNetwork)});
  firewallOff.publicNetwork = off;
  rows.push_back({"firewall off", firewallOff, plain(reachKind::reachable, fp::publicNetwork)});

  // The allow rule is there on purpose: it must not help against a profile that blocks everything.
  reachFacts allIn = facts({privateNetwork}, {allowOn(fp::privateNetwork)});
  allIn.privateNetwork = shut;
  rows.push_back({"block all inbound", allIn,
                  blocked(blockCause::blockAllInbound, ipv4(192, 168, 0, 10), privateNetwork,
                          fp::privateNetwork)});

  reachFacts openByDefault = facts({publicNetwork}, {});
  openByDefault.publicNetwork = open;
  rows.push_back({"inbound allowed by default", openByDefault,
                  plain(reachKind::reachable, fp::publicNetwork)});

  // The allow rule alone would suggest reachable, but without the profile's state nothing is
  // certain, so the answer is unknown.
  reachFacts noState = facts({publicNetwork}, {allowOn(fp::publicNetwork)});
  noState.publicNetwork.reset();  // Wine: the profile's state is not implemented
  rows.push_back(
      {"profile state unreadable", noState, plain(reachKind::unknown, fp::publicNetwork)});

  reachFacts noRules = facts({publicNetwork}, {});
  // A missing rule list differs from an empty one. Empty means that no rule exists and the guest
  // is blocked; missing means that the rules could not be read and the answer is unknown.
  noRules.rules.reset();
  rows.push_back({"rules unreadable", noRules, plain(reachKind::unknown, fp::publicNetwork)});

  // A profile that is off needs no rules to be judged, so here the missing list does no harm.
  reachFacts noRulesButOff = noRules;
  noRulesButOff.publicNetwork = off;
  rows.push_back({"rules unreadable, firewall off", noRulesButOff,
                  plain(reachKind::reachable, fp::publicNetwork)});

  reachFacts noCategory = facts({privateNetwork, publicNetwork}, {allowOn(fp::privateNetwork)});
  // The first address is allowed, yet the second could lie on any profile, so the whole verdict is
  // unknown. An address without a category adds no bit to profilesInUse, which leaves only the
  // private one.
  noCategory.addresses[1].category.reset();
  rows.push_back(
      {"one category unreadable", noCategory, plain(reachKind::unknown, fp::privateNetwork)});

  reachFacts blockedBeatsUnknown = noCategory;
  // Now the list is known to be empty, so the first address is certainly blocked. That outweighs
  // the doubt about the second.
  blockedBeatsUnknown.rules = std::vector<programRule>{};
  rows.push_back({"blocked beats unknown", blockedBeatsUnknown,
                  blocked(blockCause::noAllowRule, ipv4(192, 168, 0, 10), privateNetwork,
                          fp::privateNetwork)});

  for (const row& r : rows) EXPECT_EQ(decideReachability(r.facts), r.expected) << r.name;
}

TEST(reachability, saysWhyAndOffersTheFix) {
  const auto noRule =
      blocked(blockCause::noAllowRule, ipv4(192, 168, 137, 1), publicNetwork, fp::publicNetwork);
  const std::string lead = "对方无法连接本机：" + std::string(words::firewall);
  EXPECT_EQ(reachabilityText(noRule),
            lead + "在公用网络（192.168.137.1）上没有允许帆影速递的规则。");
  // The new rule is limited to the profiles in use and does not open the others.
  EXPECT_EQ(fixFor(noRule), (firewallFix{firewallFixKind::addAllowRule, fp::publicNetwork}));

  const auto rule =
      blocked(blockCause::blockRule, ipv4(10, 0, 0, 2), privateNetwork, fp::privateNetwork);
  EXPECT_EQ(reachabilityText(rule),
            lead + "中有阻止帆影速递的规则，专用网络（10.0.0.2）上的连接会被拦截。");
  // Adding an allow rule would not help, since a block rule wins over it; the program's rules have
  // to go instead.
  EXPECT_EQ(fixFor(rule), (firewallFix{firewallFixKind::deleteProgramRules, fp::privateNetwork}));

  const auto all = blocked(blockCause::blockAllInbound, ipv4(10, 0, 0, 2), domain, fp::domain);
  EXPECT_EQ(reachabilityText(all), lead + "在域网络（10.0.0.2）上阻止所有传入连接，" +
                                       std::string(words::unblockIncoming));
  EXPECT_FALSE(fixFor(all).has_value()) << "only the user can change that setting";

  // Both kinds give an empty text and no fix, so the user is not alarmed by a mere lack of facts.
  for (reachKind kind : {reachKind::reachable, reachKind::unknown}) {
    EXPECT_EQ(reachabilityText(plain(kind, fp::publicNetwork)), "");
    EXPECT_FALSE(fixFor(plain(kind, fp::publicNetwork)).has_value());
  }
}

TEST(reachability, firewallCommandsQuoteTheProgramsOwnPath) {
  // The space and the Chinese characters show that the path is quoted and passed on unchanged.
  const std::string path = R"(C:\Program Files\帆影 速递\sail-courier.exe)";
  // The profiles come out in a fixed order, whatever the order in which the bits were combined:
  // public | private is written as private,public.
  EXPECT_EQ(
      netshArguments({firewallFixKind::addAllowRule, fp::publicNetwork | fp::privateNetwork}, path),
      R"(advfirewall firewall add rule name="帆影速递" dir=in action=allow program="C:\Program Files\帆影 速递\sail-courier.exe" enable=yes profile=private,public protocol=tcp)");
  EXPECT_NE(netshArguments({firewallFixKind::addAllowRule, fp::domain}, path)
                .find(" enable=yes profile=domain protocol=tcp"),
            std::string::npos);
  // name=all matches rules of any name, so dir=in and the program's path are what limit the
  // deletion. The command carries no profile although the fix names one, so it reaches the
  // program's inbound rules on the other profiles as well.
  EXPECT_EQ(
      netshArguments({firewallFixKind::deleteProgramRules, fp::publicNetwork}, path),
      R"(advfirewall firewall delete rule name=all dir=in program="C:\Program Files\帆影 速递\sail-courier.exe")");

  // Paths that could end the quote, escape it or be expanded give no command at all.
  for (const std::string& bad :
       {std::string(R"(C:\a"b\x.exe)"), std::string(R"(C:\%TEMP%\x.exe)"),
        std::string(R"(C:\dir\)"), std::string(), std::string("C:\\a\nb.exe")}) {
    // An empty result means that there is no command, so a caller has to check for it before
    // running anything. The path ending in a backslash is refused because that character would
    // stand right before the closing quote.
    EXPECT_EQ(netshArguments({firewallFixKind::addAllowRule, fp::publicNetwork}, bad), "") << bad;
  }
  // Without a profile bit there is nothing to write after profile=, so this gives no command
  // either.
  EXPECT_EQ(netshArguments({firewallFixKind::addAllowRule, 0}, path), "") << "no profile in use";
}

}  // namespace
}  // namespace sail::testing
