// The session behind the public interface: its state, frames, message loop, receiving and
// sending. Shared by session.cpp, receive.cpp and send.cpp.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "base/scope_exit.h"
#include "base/signal.h"
#include "files/files.h"
#include "files/save_tree.h"
#include "session/frames.h"
#include "session/progress.h"
#include "session/read_ahead.h"
#include "session/session.h"

namespace sail {

// How long a sender whose write failed waits for the message loop to learn why the connection
// ended: a broken connection fails the loop's read at once.
inline constexpr clock::duration endGrace = std::chrono::seconds(2);

// One outgoing batch, shared by `send` and the message loop that hands it the peer's words.
struct sending {
  explicit sending(std::size_t receiptRoom) : saved(receiptRoom) {}
  channel<std::string> answer{1};  // the peer's answer to the file list
  channel<std::monostate> saved;   // one token per save receipt
  // A sender that runs ahead: files whose digest is being written or was written and whose receipt
  // the message loop has not yet handed over. A receipt beyond them is unexpected.
  std::atomic<std::size_t> awaited{0};
};

// Why one file could not be sent, and whether the cause lies on the connection rather than in
// the file: a sender that runs ahead names a different file for each.
struct sendFault {
  error cause;
  bool onWire = false;
};

class sessionImpl final : public session {
 public:
  sessionImpl(connPtr conn, std::shared_ptr<transferUI> ui, sessionLimits limits,
              std::shared_ptr<sleepBlocker> awake, const protocol& spoken)
      : conn_(std::make_shared<readAheadConn>(std::move(conn))),
        ui_(std::move(ui)),
        limits_(limits),
        awake_(std::move(awake)),
        spoken_(spoken) {}

  void close() override;
  error run() override;
  sendOutcome send(const std::vector<std::string>& paths) override;
  const signal& done() const override { return done_; }

 private:
  // One whole frame under the write lock, after a fresh write deadline.
  [[nodiscard]] status write(frameType type, std::span<const std::byte> payload);
  [[nodiscard]] status write(frameType type, std::string_view payload) {
    return write(type, asBytes(payload));
  }
  // Chunk frames of `data` (writeChunks) under the write lock, after a fresh write deadline.
  [[nodiscard]] status writeChunks(std::span<const std::byte> data);
  [[nodiscard]] result<frame> read(std::span<std::byte> buffer);
  // The message loop's read: a file list may be longer than `buffer`, up to the protocol's bound.
  [[nodiscard]] result<frame> readBetweenBatches(std::span<std::byte> buffer,
                                                 std::vector<std::byte>& largeList);

  // The message loop's handling of one frame; an error ends the session.
  // The message loop itself: the error that ended it.
  [[nodiscard]] error readUntilEnd();
  [[nodiscard]] status dispatch(const frame& f, std::span<std::byte> buffer);
  [[nodiscard]] status handOverAnswer(std::span<const std::byte> payload);
  [[nodiscard]] status handOverReceipt(std::span<const std::byte> payload);

  [[nodiscard]] status receiveFiles(const std::vector<fileInfo>& files,
                                    std::span<std::byte> buffer);
  // Asks the user about `files` while watching the connection: a peer that leaves meanwhile ends
  // the session, and with it the question. The failure that ended it, if it did.
  [[nodiscard]] result<receiveAnswer> ask(const std::vector<fileInfo>& files);
  // Receives `file` into `folder` under the name `saveAs` (or a numbered variant of it).
  [[nodiscard]] status receiveOne(const saveFolder& folder, const fileInfo& file,
                                  const std::string& saveAs, std::span<std::byte> buffer,
                                  progressCounter& counter);
  [[nodiscard]] status receiveEntry(saveTree& tree, const fileInfo& file, bool isFolder,
                                    std::span<std::byte> buffer, progressCounter& counter);
  [[nodiscard]] status receiveBatch(const std::string& directory,
                                    const std::vector<fileInfo>& files,
                                    std::span<std::byte> buffer);

  [[nodiscard]] status sendBatch(const std::vector<std::string>& paths,
                                 const std::vector<fileInfo>& files, sending& out);
  // Why a batch that `yes` accepted ended early: `named` was being sent or saved, `cause` ended
  // it (a local file's, the connection's, or nothing when the session's end woke the sender),
  // and `saved` of `total` files were confirmed. Names the reason the pairing ended as the user
  // reads it: the peer left, the connection broke, or what went wrong here.
  [[nodiscard]] error cutShort(const std::string& named, std::optional<error> cause, bool local,
                               std::size_t saved, std::size_t total);
  [[nodiscard]] status sendOneAtATime(const std::vector<std::string>& paths,
                                      const std::vector<fileInfo>& files, sending& out,
                                      std::span<std::byte> buffer);
  [[nodiscard]] status sendAhead(const std::vector<std::string>& paths,
                                 const std::vector<fileInfo>& entries, sending& out,
                                 std::span<std::byte> buffer);
  enum class receipt { arrived, late, cancelled };
  // Waits until `limit` for the next receipt.
  [[nodiscard]] receipt awaitReceipt(sending& out, timePoint limit);
  // Streams one file: its chunks, then its digest, which for a sender that runs ahead first
  // counts the file as awaiting its receipt in `out`.
  [[nodiscard]] std::expected<void, sendFault> sendOne(const std::string& path,
                                                       const fileInfo& file,
                                                       std::span<std::byte> buffer,
                                                       progressCounter& counter, sending& out);

  // Test-and-set of the busy state under `mu_`: false when a batch already goes either way.
  [[nodiscard]] bool beginSending(std::shared_ptr<sending> record);
  void endSending();
  [[nodiscard]] bool beginReceiving();
  void endReceiving();
  [[nodiscard]] std::shared_ptr<sending> outgoing();
  // A request not to sleep for the batch in hand; null when there is no blocker or the system
  // refused, and the batch goes on the same.
  [[nodiscard]] std::unique_ptr<wakeRequest> stayAwake();

  // Read ahead while the user is asked about a batch.
  const std::shared_ptr<readAheadConn> conn_;
  const std::shared_ptr<transferUI> ui_;
  const sessionLimits limits_;
  const std::shared_ptr<sleepBlocker> awake_;
  const protocol& spoken_;  // a row of session/protocol.h, which outlives every session

  std::mutex writeMu_;  // held for one whole frame
  std::mutex mu_;       // guards out_, receiving_ and ended_, never held across input or output
  std::shared_ptr<sending> out_;
  bool receiving_ = false;
  // What ended the message loop; set before `done_` fires when the loop ended the session.
  std::optional<error> ended_;
  signal done_;
  std::once_flag stopped_;
};

}  // namespace sail
