#include "files/device_names.h"
#include "files/names.h"

namespace sail {

// A POSIX system has no device test to ask: its folders hold no DOS devices. This applies the
// classic Windows rule instead, under which the last component of a path is a device whenever its
// stem is reserved, whatever extension follows ("nul.txt", "Com1.log"). Newer Windows versions let
// some of those names through and older ones do not, so refusing them here means this side never
// offers a name that a Windows peer may refuse, and never accepts one that the other side could
// not have saved either.
bool isDosDeviceName(std::string_view name) {
  const std::size_t separator = name.find_last_of("\\/");
  const std::string_view last =
      separator == std::string_view::npos ? name : name.substr(separator + 1);
  return reservedDeviceStem(deviceStem(last));
}

}  // namespace sail
