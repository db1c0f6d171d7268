/*
 * One pass keeps the usable row with the lowest index; on equal indexes the earlier row stays.
 */
#include "bluetooth/adapters.h"

namespace sail {

std::uint64_t defaultRadio(std::span<const adapterRow> rows) {
  const adapterRow* chosen = nullptr;
  for (const adapterRow& row : rows) {
    if (!row.up || row.radio == 0) continue;
    if (chosen == nullptr || row.index < chosen->index) chosen = &row;
  }
  return chosen == nullptr ? 0 : chosen->radio;
}

}  // namespace sail
