// Sending the command line's one batch over a session.
#pragma once

#include <string>
#include <vector>

#include "app/cli/options.h"
#include "app/cli/terminal_ui.h"
#include "base/cancel.h"
#include "session/session.h"

namespace sail::cli {

// Sends one batch. While this side is still handling an incoming batch, it waits for that batch
// to end. When the peer answers that it is busy, it tries again after a pause that is shorter
// for the host than for the guest, so that of two batches opened at the same moment the host's
// goes first. The outcome is the last attempt's: only `batchEnd::sent` is a success.
[[nodiscard]] sendOutcome sendBatch(session& s, terminalUI& ui,
                                    const std::vector<std::string>& files, command role,
                                    const token& stop);

}  // namespace sail::cli
