// Sending the command line's one batch over a session.
#pragma once

#include <string>
#include <vector>

#include "app/cli/options.h"
#include "app/cli/terminal_ui.h"
#include "base/cancel.h"
#include "session/protocol.h"
#include "session/session.h"

namespace sail::cli {

// `refusal` of the file at `path`: a refusal that names no file gets the path on the line under
// its own text, as its cause; one that names it already is returned as it is.
[[nodiscard]] error refusalOf(const std::string& path, error refusal);

// Whether a peer speaking `spoken` can take every one of `files`, checked before the batch is
// offered; otherwise the refusal of the first that it cannot take (see `refusalOf`). A folder
// goes only to a protocol that allows folders, and is checked entry by entry as the session
// walks it.
[[nodiscard]] status offerable(const std::vector<std::string>& files, const protocol& spoken);

// Sends one batch. While this side is still handling an incoming batch, it waits for that batch
// to end. When the peer answers that it is busy, it tries again after a pause that is shorter
// for the host than for the guest, so that of two batches opened at the same moment the host's
// goes first. The outcome is the last attempt's: only `batchEnd::sent` is a success.
[[nodiscard]] sendOutcome sendBatch(session& s, terminalUI& ui,
                                    const std::vector<std::string>& files, command role,
                                    const token& stop);

}  // namespace sail::cli
