/*
 * Turns firewall facts into a verdict, and the verdict into a sentence and a repair.
 * decideReachability judges each address through decideOne and keeps the first blocked one,
 * together with the profiles of the addresses whose category is known. fixFor copies those
 * profiles into a fix, which netshArguments writes out as a command line. Results depend on the
 * arguments alone. A fact that is missing where it is needed makes an address unknown, not
 * blocked.
 */
#include "app/reachability.h"

#include <algorithm>

#include "base/system_words.h"

namespace sail {
namespace {

unsigned profileOf(networkCategory category) {
  switch (category) {
    case networkCategory::domain:
      return firewallProfiles::domain;
    case networkCategory::privateNetwork:
      return firewallProfiles::privateNetwork;
    case networkCategory::publicNetwork:
      break;
  }
  // Public also serves as the result for a value outside the enumerators; stateOf and categoryText
  // fall back the same way, so the three stay in step.
  return firewallProfiles::publicNetwork;
}

const std::optional<profileState>& stateOf(const reachFacts& facts, networkCategory category) {
  switch (category) {
    case networkCategory::domain:
      return facts.domain;
    case networkCategory::privateNetwork:
      return facts.privateNetwork;
    case networkCategory::publicNetwork:
      break;
  }
  return facts.publicNetwork;
}

struct addressVerdict {
  reachKind kind;
  blockCause cause = blockCause::noAllowRule;
};

// The firewall drops an inbound connection when it blocks everything, when a rule blocks the
// program (block rules win over allow rules), or when no rule allows it and the default is to
// block.
addressVerdict decideOne(const reachFacts& facts, networkCategory category) {
  const auto& state = stateOf(facts, category);
  // An unread profile leaves the question open instead of reporting a block that may not exist.
  if (!state) return {reachKind::unknown};
  if (!state->enabled) return {reachKind::reachable};
  if (state->blockAllInbound) return {reachKind::blocked, blockCause::blockAllInbound};
  // The rules matter only from here on: a disabled firewall or a full inbound block is settled
  // without them.
  if (!facts.rules) return {reachKind::unknown};
  const unsigned profile = profileOf(category);
  // Example: the default is to block and one enabled inbound TCP rule allows profiles 6. On a
  // private network 6 & 2 is 2, so the rule applies and the address is reachable; on a domain
  // network 6 & 1 is 0, the rule is skipped and the cause is noAllowRule.
  bool allowed = state->inboundAllowedByDefault;
  for (const programRule& rule : *facts.rules) {
    if (!rule.enabled || !rule.inbound || !rule.coversTcp || (rule.profiles & profile) == 0) {
      continue;
    }
    // Returning at once lets a block rule win wherever it stands in the list, even after an allow
    // rule has matched.
    if (!rule.allow) return {reachKind::blocked, blockCause::blockRule};
    allowed = true;
  }
  if (allowed) return {reachKind::reachable};
  return {reachKind::blocked, blockCause::noAllowRule};
}

const char* categoryText(networkCategory category) {
  switch (category) {
    case networkCategory::domain:
      return "域网络";
    case networkCategory::privateNetwork:
      return "专用网络";
    case networkCategory::publicNetwork:
      break;
  }
  return "公用网络";
}

// Gives the names in fixed order: 6 becomes "private,public". Bits outside the three profiles are
// ignored, and 0 gives an empty text.
std::string profileList(unsigned profiles) {
  std::string out;
  for (const auto& [bit, name] : {std::pair{firewallProfiles::domain, "domain"},
                                  {firewallProfiles::privateNetwork, "private"},
                                  {firewallProfiles::publicNetwork, "public"}}) {
    if ((profiles & bit) == 0) continue;
    if (!out.empty()) out += ",";
    out += name;
  }
  return out;
}

// A path goes between double quotes, where it must not end a quote early, escape the closing one
// with a trailing backslash, or name an environment variable the firewall would expand.
bool quotable(const std::string& path) {
  if (path.empty() || path.back() == '\\') return false;
  // Without the cast, a signed char would make UTF-8 bytes such as 0xE5 negative, and every path
  // with Chinese letters would be rejected as holding control characters.
  return std::ranges::none_of(
      path, [](char c) { return c == '"' || c == '%' || static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

// Any blocked address decides the verdict, then any unknown one; reachable needs every address to
// be reachable, and an empty list counts as unknown. Example: a reachable private address followed
// by a blocked public one gives blocked, with the public address's cause and profilesInUse 2 | 4 =
// 6.
reachVerdict decideReachability(const reachFacts& facts) {
  reachVerdict verdict;
  bool unknown = facts.addresses.empty();
  std::optional<reachVerdict> blocked;
  for (const auto& address : facts.addresses) {
    if (!address.category) {
      unknown = true;
      continue;
    }
    verdict.profilesInUse |= profileOf(*address.category);
    const addressVerdict one = decideOne(facts, *address.category);
    if (one.kind == reachKind::unknown) unknown = true;
    if (one.kind == reachKind::blocked && !blocked) {
      blocked = reachVerdict{.kind = reachKind::blocked,
                             .cause = one.cause,
                             .ip = address.ip,
                             .category = *address.category};
    }
  }
  if (blocked) {
    // Filled in after the loop, because addresses behind the first blocked one may have added
    // profiles that the fix must cover too.
    blocked->profilesInUse = verdict.profilesInUse;
    return *blocked;
  }
  verdict.kind = unknown ? reachKind::unknown : reachKind::reachable;
  return verdict;
}

std::string reachabilityText(const reachVerdict& verdict) {
  if (verdict.kind != reachKind::blocked) return {};
  const std::string where =
      std::string(categoryText(verdict.category)) + "（" + verdict.ip.text() + "）";
  const std::string lead = "对方无法连接本机：" + std::string(words::firewall);
  switch (verdict.cause) {
    case blockCause::blockRule:
      return lead + "中有阻止帆影速递的规则，" + where + "上的连接会被拦截。";
    case blockCause::blockAllInbound:
      return lead + "在" + where + "上阻止所有传入连接，" + std::string(words::unblockIncoming);
    case blockCause::noAllowRule:
      break;
  }
  return lead + "在" + where + "上没有允许帆影速递的规则。";
}

std::optional<firewallFix> fixFor(const reachVerdict& verdict) {
  if (verdict.kind != reachKind::blocked) return std::nullopt;
  switch (verdict.cause) {
    case blockCause::blockRule:
      return firewallFix{firewallFixKind::deleteProgramRules, verdict.profilesInUse};
    case blockCause::noAllowRule:
      return firewallFix{firewallFixKind::addAllowRule, verdict.profilesInUse};
    case blockCause::blockAllInbound:
      break;
  }
  return std::nullopt;
}

std::string fixLabel(const firewallFix& fix) {
  return fix.kind == firewallFixKind::deleteProgramRules ? "删除阻止规则" : "允许通过防火墙";
}

std::string fixByHand(const firewallFix& fix) {
  const std::string lead = "有管理员权限的用户可在" + std::string(words::firewall) + "的入站规则中";
  return fix.kind == firewallFixKind::deleteProgramRules ? lead + "删除阻止帆影速递的规则。"
                                                         : lead + "添加允许帆影速递的规则。";
}

std::string netshArguments(const firewallFix& fix, const std::string& programPath) {
  // An allow rule needs at least one profile to name. Deletion ignores the profiles, so 0 is
  // accepted there.
  if (!quotable(programPath) || (fix.kind == firewallFixKind::addAllowRule && fix.profiles == 0)) {
    return {};
  }
  const std::string program = "program=\"" + programPath + "\"";
  if (fix.kind == firewallFixKind::deleteProgramRules) {
    return "advfirewall firewall delete rule name=all dir=in " + program;
  }
  return "advfirewall firewall add rule name=\"帆影速递\" dir=in action=allow " + program +
         " enable=yes profile=" + profileList(fix.profiles) + " protocol=tcp";
}

}  // namespace sail
