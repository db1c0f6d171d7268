// The texts that speak of the operating system: its settings, its firewall. Each
// platform has its own set (system_words_posix.cpp, system_words_windows.cpp), so a user reads of
// the system in front of them; every other file takes such a text from here.
#pragma once

#include <span>
#include <string_view>

namespace sail::words {

// The button that opens the system's network or Bluetooth settings.
extern const std::string_view openSettings;
// Help of the Ethernet and Bluetooth connection modes.
extern const std::string_view ethernetModeHelp;
extern const std::string_view bluetoothModeHelp;
// Ethernet mode found no wired address to offer.
extern const std::string_view noWiredAddress;
// A guest's failed attempt; the two network texts are followed by the host's addresses.
extern const std::string_view bluetoothJoinFailed;
extern const std::string_view ethernetJoinFailed;
extern const std::string_view networkJoinFailed;
// No Bluetooth radio to listen or dial on.
extern const std::string_view noBluetoothAdapter;
// The firewall that keeps guests out, and how the user stops it blocking every incoming
// connection.
extern const std::string_view firewall;
extern const std::string_view unblockIncoming;

// Every text above, for the checks of a whole set.
[[nodiscard]] std::span<const std::string_view> all();

}  // namespace sail::words
