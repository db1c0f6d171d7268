// Decisions of the command-line front end that depend only on data: which addresses the host
// offers, how a typed answer reads, where received files go by default.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pairing/addresses.h"
#include "pairing/invitation.h"

namespace sail::cli {

inline constexpr std::string_view noLanAddress =
    "没有可用的局域网地址。请先连接路由器或本地热点，或选择网线直连或蓝牙直连。";
inline constexpr std::string_view noWiredAddress =
    "还没有可用的有线 IPv4 地址。请确认两台电脑的网线已插好，并等待 Windows "
    "分配地址。若两端配置了固定 IPv4，请确认它们位于同一网段。";

// The addresses a host offers in `mode`, as the window gathers them: every LAN address in the
// network modes, the first wired address in Ethernet mode.
[[nodiscard]] result<std::vector<std::string>> hostAddresses(
    connectionMode mode, const std::vector<netInterface>& table);

// True when the typed line accepts the batch ("y" or "yes", any case, surrounding blanks
// ignored); everything else, an empty line included, declines.
[[nodiscard]] bool acceptsBatch(std::string_view line);

// The default save directory: XDG_DOWNLOAD_DIR of `userDirs` (the text of user-dirs.dirs) when
// it names a directory, else `home`/Downloads when that is one, else empty.
[[nodiscard]] std::string downloadDirectory(const std::string& home, std::string_view userDirs,
                                            const std::function<bool(const std::string&)>& isDir);

}  // namespace sail::cli
