#include "app/cli/batch.h"

#include "session/batch_walk.h"
#include "session/sendable.h"

namespace sail::cli {
namespace {

using namespace std::chrono_literals;

// When the peer answers "busy", the batch is offered again after a pause. Either the peer was
// still finishing its own batch (a moment), or both sides opened a batch at the same moment: the
// host then retries sooner than the guest, so that one batch goes first, and the guest's turn
// comes once that batch has ended (or the guest's pause has passed, in which case it finds its
// own side busy and waits for the end). Bounded so a confused peer cannot keep us forever.
constexpr auto hostPause = 100ms;
constexpr auto guestPause = 300ms;
constexpr int busyAttempts = 20;
// Retries while this side finishes an incoming batch are spaced by the host's pause.
constexpr auto settlePause = hostPause;

}  // namespace

error refusalOf(const std::string& path, error refusal) {
  if (refusal.cause() != nullptr) return refusal;
  return error::wrap(refusal.text() + "\n", error::plain(path));
}

status offerable(const std::vector<std::string>& files, const protocol& spoken) {
  for (const std::string& path : files) {
    if (spoken.allowsFolders() && isFolderPath(path)) continue;
    auto entry = spoken.allowsFolders() ? sendableFile(path) : sendableToProtocol1(path);
    if (!entry) return fail(refusalOf(path, entry.error()));
  }
  return {};
}

sendOutcome sendBatch(session& s, terminalUI& ui, const std::vector<std::string>& files,
                      command role, const token& stop) {
  for (int busyAnswers = 1;; ++busyAnswers) {
    const auto incomingEnd = ui.nextIncomingEnd();
    sendOutcome outcome = s.send(files);
    if (outcome.kind == batchEnd::busyHere) {
      // An incoming batch is being handled: send ours once it has ended. The session lets go
      // of a batch a moment after its end was reported, so when none is in progress any more,
      // try again after a short pause.
      const timePoint until = ui.incomingInProgress() ? noDeadline : clock::now() + settlePause;
      const int woke = waitAny({&stop, &s.done(), incomingEnd.get()}, until);
      if (woke == 0 || woke == 1) return outcome;
      --busyAnswers;  // not an answer of the peer
      continue;
    }
    if (outcome.kind != batchEnd::peerBusy || busyAnswers >= busyAttempts) return outcome;
    const auto pause = role == command::host ? hostPause : guestPause;
    const int woke = waitAny({&stop, &s.done(), incomingEnd.get()}, clock::now() + pause);
    if (woke == 0 || woke == 1) return outcome;
  }
}

}  // namespace sail::cli
