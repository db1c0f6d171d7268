#include "net/adapter_rows.h"

namespace sail::winnet {
namespace {

constexpr std::uint8_t hardwareInterfaceBit = 0x01;

// rowRead holds only when the row was read and its own operational status is up as well: a row
// that reports the link down (it changed between the two reads) takes no part in the
// wired-adapter test, just like a row that could not be read.
void fillFromRow(netInterface& out, const std::optional<ifRowFacts>& row) {
  out.rowRead = row.has_value() && row->operStatus == operStatusUp;
  if (!row) return;
  out.type = row->type;
  out.hardware = (row->interfaceAndOperStatusFlags & hardwareInterfaceBit) != 0;
}

}  // namespace

netInterface adapterRow(const adapterFacts& adapter, const std::optional<ifRowFacts>& row) {
  netInterface out;
  out.name = adapter.name;
  out.index = adapter.index;
  out.up = adapter.operStatus == operStatusUp;
  out.loopback = adapter.ifType == ifTypeSoftwareLoopback;
  fillFromRow(out, row);
  // A prefix length IPv4 cannot have leaves the address out, like one reported without any.
  for (const unicastAddress& a : adapter.addresses) {
    if (a.prefixLength <= ipv4Prefix::maxBits) {
      out.addresses.emplace_back(a.ip, static_cast<int>(a.prefixLength));
    }
  }
  return out;
}

}  // namespace sail::winnet
