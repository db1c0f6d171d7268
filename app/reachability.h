// Whether a guest can reach the host through the system's firewall, decided from facts the
// system reports: the category of the network behind each address in the key, the firewall's
// state for that category's profile, and the firewall rules for this program. The decision and
// its texts are pure; reading the facts is the platform's (Windows only: elsewhere there are no
// facts and nothing is shown).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "net/interfaces.h"
#include "net/ipv4.h"

namespace sail {

enum class networkCategory { publicNetwork, privateNetwork, domain };

// The firewall's profiles, as the bits the system uses for them.
namespace firewallProfiles {
inline constexpr unsigned domain = 1;
inline constexpr unsigned privateNetwork = 2;
inline constexpr unsigned publicNetwork = 4;
}  // namespace firewallProfiles

struct profileState {
  bool enabled = true;
  bool blockAllInbound = false;
  bool inboundAllowedByDefault = false;
};

// One firewall rule for this program.
struct programRule {
  bool enabled = true;
  bool inbound = true;
  bool coversTcp = true;  // the rule's protocol is TCP or any
  bool allow = true;      // allow, else block
  unsigned profiles = 0;  // firewallProfiles bits
};

// What the system says; each piece is missing where reading it failed.
struct reachFacts {
  struct address {
    ipv4 ip;
    std::optional<networkCategory> category;
  };
  std::vector<address> addresses;  // the host's addresses in the key, in order
  std::optional<profileState> domain;
  std::optional<profileState> privateNetwork;
  std::optional<profileState> publicNetwork;
  std::optional<std::vector<programRule>> rules;
};

enum class reachKind { reachable, blocked, unknown };
enum class blockCause { blockRule, noAllowRule, blockAllInbound };

struct reachVerdict {
  reachKind kind = reachKind::unknown;
  // When blocked: why, and the first address that is blocked with its network's category.
  blockCause cause = blockCause::noAllowRule;
  ipv4 ip;
  networkCategory category = networkCategory::publicNetwork;
  unsigned profilesInUse = 0;  // the profiles of every address's network that could be read
  bool operator==(const reachVerdict&) const = default;
};

[[nodiscard]] reachVerdict decideReachability(const reachFacts& facts);

// The one sentence the host shows while it waits; empty unless blocked.
[[nodiscard]] std::string reachabilityText(const reachVerdict& verdict);

// What the system's firewall tool can change with administrator rights to mend a blocked
// verdict: add an inbound allow rule on the profiles in use, or, when rules block the program,
// delete its inbound rules (the check then asks for the allow rule). None when only the user can
// change the setting (block all inbound connections).
enum class firewallFixKind { addAllowRule, deleteProgramRules };
struct firewallFix {
  firewallFixKind kind = firewallFixKind::addAllowRule;
  unsigned profiles = 0;
  bool operator==(const firewallFix&) const = default;
};
[[nodiscard]] std::optional<firewallFix> fixFor(const reachVerdict& verdict);

// The label of the action that applies `fix`.
[[nodiscard]] std::string fixLabel(const firewallFix& fix);
// What an administrator can do by hand to apply `fix`, when this program cannot offer to.
[[nodiscard]] std::string fixByHand(const firewallFix& fix);

// The arguments of the firewall tool (netsh) that apply `fix` to the program at `programPath`
// (its own path). Empty when the path cannot be quoted safely.
[[nodiscard]] std::string netshArguments(const firewallFix& fix, const std::string& programPath);

// The system's side.
// The facts for `addresses` (the host's, as in its key), each matched to its interface in
// `table`; nullopt where the system keeps no such firewall. Any thread; takes a moment.
[[nodiscard]] std::optional<reachFacts> systemReachFacts(const std::vector<ipv4>& addresses,
                                                         const std::vector<netInterface>& table);
// The command line with which an administrator applies `fix` to this program; empty where there
// is none.
[[nodiscard]] std::string firewallCommand(const firewallFix& fix);
// Runs that command with administrator rights (one elevation prompt) and waits until it has
// ended. False when the user declined or nothing could be run. Any thread.
[[nodiscard]] bool applyFirewallFix(const firewallFix& fix);

}  // namespace sail
