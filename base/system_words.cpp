/*
 * Lists this platform's texts in one static array, so the returned span stays valid. A new text
 * must be added here too.
 */
#include "base/system_words.h"

#include <array>

namespace sail::words {

std::span<const std::string_view> all() {
  static const std::array texts = {
      openSettings,      ethernetModeHelp,    bluetoothModeHelp,
      noWiredAddress,    bluetoothJoinFailed, ethernetJoinFailed,
      networkJoinFailed, noBluetoothAdapter,  firewall,
      unblockIncoming,
  };
  return texts;
}

}  // namespace sail::words
