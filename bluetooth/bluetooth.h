// Listening and dialling over Bluetooth RFCOMM. The host listens on a channel the system picks
// and advertises the service while the listener is open; the guest dials the radio and channel
// from the key. Both ends require an authenticated (system-paired) link.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/cancel.h"
#include "bluetooth/platform.h"
#include "net/connection.h"

namespace sail {

inline constexpr std::string_view cannotEnableText =
    "无法启用蓝牙直连。请检查蓝牙开关和适配器驱动。\n";
inline constexpr std::string_view cannotBindText = "无法打开蓝牙配对通道。请确认蓝牙已开启。\n";
inline constexpr std::string_view noChannelText = "蓝牙适配器未分配 RFCOMM 通道";
inline constexpr std::string_view cannotRegisterText = "无法注册蓝牙传输服务。\n";
inline constexpr std::string_view unknownAddressText = "无法识别蓝牙设备地址";

// The first local radio's address; words::noBluetoothAdapter when there is none.
[[nodiscard]] result<std::uint64_t> localRadioAddress(bluetoothPlatform& p = systemBluetooth());

// Listens on a system-assigned channel of the local radio; the listener's Addr is that radio and
// channel. The service is advertised until the listener is closed.
[[nodiscard]] result<listenerPtr> listenBluetooth(bluetoothPlatform& p = systemBluetooth());

// Dials `radio` on `channel`. Firing `tok` closes the socket, which ends a hanging connect
// within one wait slice; a dial never hands out a connection once its token has fired. Every
// failure is the cause as the dial of the radio and channel ("0011223344AA/5: ...").
[[nodiscard]] result<connPtr> dialBluetooth(const token& tok, std::uint64_t radio,
                                            std::uint32_t channel,
                                            bluetoothPlatform& p = systemBluetooth());

}  // namespace sail
