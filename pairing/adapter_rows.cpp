#include "pairing/adapter_rows.h"

namespace sail::winnet {
namespace {

constexpr std::uint8_t hardwareInterfaceBit = 0x01;
constexpr unsigned maxIPv4Prefix = 32;

// "a.b.c.d/prefix-length"; the bare address when the prefix length is not one IPv4 can have, so
// that the entry is skipped like any address reported without a prefix length.
std::string entryText(const unicastAddress& a) {
  std::string text;
  for (std::size_t i = 0; i < a.ip.size(); ++i) {
    if (i != 0) text += '.';
    text += std::to_string(a.ip[i]);
  }
  if (a.prefixLength <= maxIPv4Prefix) text += "/" + std::to_string(a.prefixLength);
  return text;
}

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
  for (const unicastAddress& a : adapter.addresses) out.addresses.push_back(entryText(a));
  return out;
}

}  // namespace sail::winnet
