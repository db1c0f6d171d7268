// The facts of Windows Defender Firewall and of the network categories, read through COM, and
// the elevated run of the system's netsh that mends a blocked program.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>
#include <initguid.h>
#include <netfw.h>
#include <netlistmgr.h>
#include <oleauto.h>
#include <shellapi.h>
// clang-format on

#include <map>
#include <string>

#include "app/reachability.h"
#include "base/utf16_windows.h"

namespace sail {
namespace {

// A rule's protocol number: TCP, or any protocol.
constexpr LONG protocolTcp = 6;
constexpr LONG protocolAny = 256;
// How long the firewall tool may take once the user has agreed.
constexpr DWORD toolLimitMs = 60'000;

// COM on the calling thread for one call, unless the thread has it already.
class comScope {
 public:
  // The result is kept because the destructor may only undo a call that succeeded.
  explicit comScope(DWORD model) : hr_(CoInitializeEx(nullptr, model)) {}
  ~comScope() {
    // S_FALSE, meaning COM was already initialised here in the same model, is a success too and
    // needs its matching call. When the thread already has the other model the call fails, and
    // uninitialising would then undo someone else's initialisation.
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  comScope(const comScope&) = delete;
  comScope& operator=(const comScope&) = delete;

 private:
  HRESULT hr_;
};

// Releases a COM pointer on every way out.
template <class T>
class com {
 public:
  com() = default;
  ~com() {
    if (p_ != nullptr) p_->Release();
  }
  // A copy would hold the same pointer without a reference of its own, and both would release it.
  com(const com&) = delete;
  com& operator=(const com&) = delete;
  // Hands out the raw slot without releasing what it holds, so use it only on an empty holder; the
  // loops below declare a fresh one each round for this reason.
  T** out() { return &p_; }
  void** outVoid() { return reinterpret_cast<void**>(&p_); }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

std::wstring ownPath() {
  std::wstring path(32'768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A full buffer means the path was cut short. An empty result then makes isThisProgram match
  // nothing and netshArguments return no command.
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return path;
}

networkCategory categoryOf(NLM_NETWORK_CATEGORY category) {
  switch (category) {
    case NLM_NETWORK_CATEGORY_PRIVATE:
      return networkCategory::privateNetwork;
    case NLM_NETWORK_CATEGORY_DOMAIN_AUTHENTICATED:
      return networkCategory::domain;
    default:
      break;
  }
  // Anything that is neither private nor domain is treated as public.
  return networkCategory::publicNetwork;
}

// The category of each connected adapter, by interface index; nullopt when the list is unreadable.
std::optional<std::map<std::uint32_t, networkCategory>> readCategories() {
  com<INetworkListManager> manager;
  if (FAILED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL,
                              IID_INetworkListManager, manager.outVoid()))) {
    return std::nullopt;
  }
  com<IEnumNetworkConnections> connections;
  if (FAILED(manager->GetNetworkConnections(connections.out()))) return std::nullopt;
  std::map<std::uint32_t, networkCategory> found;
  for (;;) {
    com<INetworkConnection> connection;
    ULONG fetched = 0;
    // Ends the walk at the end of the list and on an error alike; what was found so far is still
    // returned.
    if (connections->Next(1, connection.out(), &fetched) != S_OK || fetched != 1) break;
    GUID adapter{};
    com<INetwork> network;
    NLM_NETWORK_CATEGORY category{};
    NET_LUID luid{};
    NET_IFINDEX index = 0;
    // The network list names an adapter by GUID while the interface table uses an index, so the
    // GUID is converted by way of the LUID. If any step fails, the connection is skipped and its
    // addresses keep no category, which decideReachability reads as unknown.
    if (FAILED(connection->GetAdapterId(&adapter)) ||
        FAILED(connection->GetNetwork(network.out())) || FAILED(network->GetCategory(&category)) ||
        ConvertInterfaceGuidToLuid(&adapter, &luid) != NO_ERROR ||
        ConvertInterfaceLuidToIndex(&luid, &index) != NO_ERROR) {
      continue;
    }
    found[index] = categoryOf(category);
  }
  return found;
}

// The interface that carries `ip` in the table.
const netInterface* carrier(const std::vector<netInterface>& table, ipv4 ip) {
  for (const netInterface& row : table) {
    for (const ipv4Prefix& address : row.addresses) {
      if (address.addr() == ip) return &row;
    }
  }
  return nullptr;
}

// All three settings or nothing: a profile with one unread setting is reported as missing, so no
// default is mistaken for a fact.
std::optional<profileState> readProfile(INetFwPolicy2& policy, NET_FW_PROFILE_TYPE2 profile) {
  VARIANT_BOOL enabled = VARIANT_FALSE;
  VARIANT_BOOL blockAll = VARIANT_FALSE;
  NET_FW_ACTION inbound = NET_FW_ACTION_BLOCK;
  if (FAILED(policy.get_FirewallEnabled(profile, &enabled)) ||
      FAILED(policy.get_BlockAllInboundTraffic(profile, &blockAll)) ||
      FAILED(policy.get_DefaultInboundAction(profile, &inbound))) {
    return std::nullopt;
  }
  // VARIANT_TRUE is -1, not 1, so the flags are compared with VARIANT_FALSE.
  return profileState{.enabled = enabled != VARIANT_FALSE,
                      .blockAllInbound = blockAll != VARIANT_FALSE,
                      .inboundAllowedByDefault = inbound == NET_FW_ACTION_ALLOW};
}

// Whether a rule's program (which may name environment variables) is this program.
bool isThisProgram(BSTR ruleProgram, const std::wstring& own) {
  if (ruleProgram == nullptr || own.empty()) return false;
  std::wstring expanded(32'768, L'\0');
  const DWORD length =
      ExpandEnvironmentStringsW(ruleProgram, expanded.data(), static_cast<DWORD>(expanded.size()));
  // On success the length counts the closing null, hence the resize to length - 1 below; a length
  // above the buffer size means the text did not fit.
  if (length == 0 || length > expanded.size()) return false;
  expanded.resize(length - 1);
  // Compares without regard to case and independently of the locale, as suits Windows paths; TRUE
  // is the ignore-case flag.
  return CompareStringOrdinal(expanded.c_str(), static_cast<int>(expanded.size()), own.c_str(),
                              static_cast<int>(own.size()), TRUE) == CSTR_EQUAL;
}

// Returns nullopt both for another program's rule and for one whose details cannot be read;
// readRules leaves out either.
std::optional<programRule> describeRule(INetFwRule& rule, const std::wstring& own) {
  BSTR program = nullptr;
  if (FAILED(rule.get_ApplicationName(&program))) return std::nullopt;
  const bool ours = isThisProgram(program, own);
  // The text belongs to the caller, so it is freed here, after the comparison and before either
  // way out.
  SysFreeString(program);
  if (!ours) return std::nullopt;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  NET_FW_RULE_DIRECTION direction = NET_FW_RULE_DIR_OUT;
  LONG protocol = 0;
  NET_FW_ACTION action = NET_FW_ACTION_BLOCK;
  LONG profiles = 0;
  if (FAILED(rule.get_Enabled(&enabled)) || FAILED(rule.get_Direction(&direction)) ||
      FAILED(rule.get_Protocol(&protocol)) || FAILED(rule.get_Action(&action)) ||
      FAILED(rule.get_Profiles(&profiles))) {
    return std::nullopt;
  }
  return programRule{.enabled = enabled != VARIANT_FALSE,
                     .inbound = direction == NET_FW_RULE_DIR_IN,
                     .coversTcp = protocol == protocolTcp || protocol == protocolAny,
                     .allow = action == NET_FW_ACTION_ALLOW,
                     .profiles = static_cast<unsigned>(profiles)};
}

// This program's rules; nullopt when the list cannot be walked.
std::optional<std::vector<programRule>> readRules(INetFwPolicy2& policy) {
  com<INetFwRules> rules;
  com<IUnknown> walker;
  com<IEnumVARIANT> items;
  if (FAILED(policy.get_Rules(rules.out())) || FAILED(rules->get__NewEnum(walker.out())) ||
      FAILED(walker->QueryInterface(IID_IEnumVARIANT, items.outVoid()))) {
    return std::nullopt;
  }
  const std::wstring own = ownPath();
  std::vector<programRule> found;
  for (;;) {
    VARIANT item;
    VariantInit(&item);
    ULONG fetched = 0;
    if (items->Next(1, &item, &fetched) != S_OK || fetched != 1) break;
    com<INetFwRule> rule;
    // Items that are not firewall rule objects are passed over.
    if (item.vt == VT_DISPATCH && item.pdispVal != nullptr &&
        SUCCEEDED(item.pdispVal->QueryInterface(IID_INetFwRule, rule.outVoid()))) {
      if (auto described = describeRule(*rule.operator->(), own)) found.push_back(*described);
    }
    // Drops the item's own reference on every round; the rule holder has a separate one from
    // QueryInterface.
    VariantClear(&item);
  }
  return found;
}

// When the policy object cannot be created, the profiles and rules stay empty, and decideOne then
// answers unknown for each address.
void readFirewall(reachFacts& facts) {
  com<INetFwPolicy2> policy;
  if (FAILED(CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwPolicy2,
                              policy.outVoid()))) {
    return;
  }
  INetFwPolicy2& p = *policy.operator->();
  facts.domain = readProfile(p, NET_FW_PROFILE2_DOMAIN);
  facts.privateNetwork = readProfile(p, NET_FW_PROFILE2_PRIVATE);
  facts.publicNetwork = readProfile(p, NET_FW_PROFILE2_PUBLIC);
  facts.rules = readRules(p);
}

// The system's own netsh, never one found on the search path.
std::wstring netshPath() {
  std::wstring folder(MAX_PATH, L'\0');
  const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  // If the buffer is too small the call returns the size it needs, which is caught here together
  // with plain failure.
  if (length == 0 || length >= folder.size()) return {};
  folder.resize(length);
  return folder + L"\\netsh.exe";
}

}  // namespace

std::optional<reachFacts> systemReachFacts(const std::vector<ipv4>& addresses,
                                           const std::vector<netInterface>& table) {
  // Must outlive every COM pointer; those live inside readCategories and readFirewall, which
  // release them before returning.
  const comScope apartment(COINIT_MULTITHREADED);
  reachFacts facts;
  const auto categories = readCategories();
  for (const ipv4 ip : addresses) {
    reachFacts::address entry{.ip = ip, .category = std::nullopt};
    const netInterface* row = carrier(table, ip);
    if (categories && row != nullptr) {
      if (auto found = categories->find(row->index); found != categories->end()) {
        entry.category = found->second;
      }
    }
    // Added even without a category, so the list keeps the key's order and the address still
    // counts as unknown.
    facts.addresses.push_back(entry);
  }
  readFirewall(facts);
  return facts;
}

std::string firewallCommand(const firewallFix& fix) {
  const std::string arguments = netshArguments(fix, utf8(ownPath().c_str()));
  // Names the tool without its folder, as a person would type it; applyFirewallFix runs it by full
  // path.
  return arguments.empty() ? std::string() : "netsh " + arguments;
}

bool applyFirewallFix(const firewallFix& fix) {
  const std::string arguments = netshArguments(fix, utf8(ownPath().c_str()));
  const std::wstring tool = netshPath();
  if (arguments.empty() || tool.empty()) return false;
  // ShellExecuteEx may hand the verb to a shell extension, which wants a single-threaded apartment.
  const comScope apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // The run structure keeps bare pointers to this text and to the tool's path, so both must stay
  // alive through the call.
  const std::wstring parameters = wide(arguments);
  SHELLEXECUTEINFOW run{};
  run.cbSize = sizeof run;
  // NOCLOSEPROCESS supplies the process handle waited on below, which must be closed here. NO_UI
  // suppresses error boxes, and NOASYNC makes the call finish its work before returning, since
  // this thread may have no message loop.
  run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  run.lpVerb = L"runas";
  run.lpFile = tool.c_str();
  run.lpParameters = parameters.c_str();
  run.nShow = SW_HIDE;
  if (!ShellExecuteExW(&run)) return false;  // ERROR_CANCELLED when the user declined
  if (run.hProcess == nullptr) return false;
  // After 60 seconds the wait is given up and the result is false, though the tool itself is not
  // stopped and may still finish.
  const bool ended = WaitForSingleObject(run.hProcess, toolLimitMs) == WAIT_OBJECT_0;
  // Starts as a failure, so an exit code that cannot be read does not pass for success.
  DWORD code = 1;
  if (ended) GetExitCodeProcess(run.hProcess, &code);
  CloseHandle(run.hProcess);
  return ended && code == 0;
}

}  // namespace sail
