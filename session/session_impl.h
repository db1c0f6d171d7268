// The session behind the public interface: its state, frames, message loop, receiving and
// sending. Shared by session.cpp, receive.cpp and send.cpp.
#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "base/scope_exit.h"
#include "base/signal.h"
#include "session/files.h"
#include "session/frames.h"
#include "session/session.h"

namespace sail {

// One outgoing batch, shared by `send` and the message loop that hands it the peer's words.
struct sending {
  channel<std::string> answer{1};    // the peer's answer to the file list
  channel<std::monostate> saved{1};  // one token per save receipt
};

class sessionImpl final : public session {
 public:
  sessionImpl(connPtr conn, std::shared_ptr<transferUI> ui, sessionLimits limits,
              std::shared_ptr<sleepBlocker> awake)
      : conn_(std::move(conn)), ui_(std::move(ui)), limits_(limits), awake_(std::move(awake)) {}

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

  // The message loop's handling of one frame; an error ends the session.
  [[nodiscard]] status dispatch(const frame& f, std::span<std::byte> buffer);
  [[nodiscard]] status handOverAnswer(std::span<const std::byte> payload);
  [[nodiscard]] status handOverReceipt(std::span<const std::byte> payload);

  [[nodiscard]] status receiveFiles(const std::vector<fileInfo>& files,
                                    std::span<std::byte> buffer);
  [[nodiscard]] status receiveOne(const saveFolder& folder, const fileInfo& file,
                                  std::span<std::byte> buffer);
  [[nodiscard]] status receiveBatch(const std::string& directory,
                                    const std::vector<fileInfo>& files,
                                    std::span<std::byte> buffer);

  [[nodiscard]] status sendBatch(const std::vector<std::string>& paths,
                                 const std::vector<fileInfo>& files, sending& out);
  [[nodiscard]] status sendOne(const std::string& path, const fileInfo& file,
                               std::span<std::byte> buffer);

  // Test-and-set of the busy state under `mu_`: false when a batch already goes either way.
  [[nodiscard]] bool beginSending(std::shared_ptr<sending> record);
  void endSending();
  [[nodiscard]] bool beginReceiving();
  void endReceiving();
  [[nodiscard]] std::shared_ptr<sending> outgoing();
  // A request not to sleep for the batch in hand; null when there is no blocker or the system
  // refused, and the batch goes on the same.
  [[nodiscard]] std::unique_ptr<wakeRequest> stayAwake();

  const connPtr conn_;
  const std::shared_ptr<transferUI> ui_;
  const sessionLimits limits_;
  const std::shared_ptr<sleepBlocker> awake_;

  std::mutex writeMu_;  // held for one whole frame
  std::mutex mu_;       // guards out_ and receiving_, never held across input or output
  std::shared_ptr<sending> out_;
  bool receiving_ = false;
  signal done_;
  std::once_flag stopped_;
};

}  // namespace sail
