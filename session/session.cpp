/*
 * Runs one connection's message loop and holds what it shares with the sending side. The loop
 * reads one frame at a time and dispatches it: a file list is received right there on the loop's
 * thread, while answers and receipts go into the channels of the current `sending` record. That
 * record and the receiving flag sit under `mu_`, so a batch goes one way at a time. Writers take
 * `writeMu_` instead, and the first error from a read or a handler ends the loop and closes the
 * session.
 */
#include <memory>
#include <string_view>

#include "session/entry_paths.h"
#include "session/file_list.h"
#include "session/session_impl.h"
#include "session/texts.h"

namespace sail {

std::shared_ptr<session> makeSession(connPtr conn, const protocol& spoken,
                                     std::shared_ptr<transferUI> ui, sessionLimits limits,
                                     std::shared_ptr<sleepBlocker> awake) {
  return std::make_shared<sessionImpl>(std::move(conn), std::move(ui), limits, std::move(awake),
                                       spoken);
}

void sessionImpl::close() {
  // `done_` fires before the connection closes, so when the close makes the loop's read fail,
  // `run` already sees it fired and does not record that failure as the cause.
  std::call_once(stopped_, [this] {
    done_.fire();
    (void)conn_->Close();
  });
}

status sessionImpl::write(frameType type, std::span<const std::byte> payload) {
  // The lock covers the deadline as well as the frame: the deadline belongs to the connection, and
  // two writers would otherwise mix their bytes.
  std::lock_guard lock(writeMu_);
  (void)conn_->SetWriteDeadline(clock::now() + limits_.frameWrite);
  return writeFrame(*conn_, type, payload);
}

status sessionImpl::writeChunks(std::span<const std::byte> data) {
  std::lock_guard lock(writeMu_);
  (void)conn_->SetWriteDeadline(clock::now() + limits_.frameWrite);
  return sail::writeChunks(*conn_, data);
}

result<frame> sessionImpl::read(std::span<std::byte> buffer) {
  return readFrame(*conn_, buffer);
}

result<frame> sessionImpl::readBetweenBatches(std::span<std::byte> buffer,
                                              std::vector<std::byte>& largeList) {
  largeList.clear();
  largeList.shrink_to_fit();  // a large list is not kept once its batch is over
  return readFrame(*conn_, buffer, spoken_.maxListBytes, largeList);
}

error sessionImpl::run() {
  error cause = readUntilEnd();
  {
    // A loop ended by `close` only saw the connection go: it is no reason of its own.
    std::lock_guard lock(mu_);
    if (!done_.fired()) ended_ = cause;
  }
  close();
  return cause;
}

error sessionImpl::readUntilEnd() {
  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(receiveBufferSize);
  const std::span<std::byte> view(buffer.get(), receiveBufferSize);
  std::vector<std::byte> largeList;
  for (;;) {
    auto next = readBetweenBatches(view, largeList);
    if (!next) return next.error();
    if (auto handled = dispatch(*next, view); !handled) return handled.error();
  }
}

status sessionImpl::dispatch(const frame& f, std::span<std::byte> buffer) {
  switch (f.type) {
    case frameFileList: {
      const std::string_view json(reinterpret_cast<const char*>(f.payload.data()),
                                  f.payload.size());
      // Decoded before `buffer` is passed on for receiving, since the payload may lie in that same
      // buffer; the entries own their names.
      auto files = decodeFileList(json);
      if (!files) return fail(files.error());
      return receiveFiles(*files, buffer);
    }
    case frameAnswer:
      return handOverAnswer(f.payload);
    case frameSaved:
      return handOverReceipt(f.payload);
    case frameEnd:
      return fail(error(errorKind::peerEnded, texts::peerEnded));
    default:
      return fail(texts::unexpectedMessage);
  }
}

status sessionImpl::handOverAnswer(std::span<const std::byte> payload) {
  if (payload.size() > maxAnswerSize) return fail(texts::invalidAnswer);
  const auto out = outgoing();
  if (!out) return fail(texts::unexpectedAnswer);
  std::string text(reinterpret_cast<const char*>(payload.data()), payload.size());
  // The channel has room for one, so a second answer fails here while the first is still untaken.
  if (!out->answer.tryPut(std::move(text))) return fail(texts::duplicateAnswer);
  return {};
}

status sessionImpl::handOverReceipt(std::span<const std::byte> payload) {
  const auto out = outgoing();
  if (!out || !payload.empty()) return fail(texts::unexpectedReceipt);
  if (spoken_.runsAhead()) {
    // Takes one receipt off the count without going below zero, while the sender may be raising
    // it. With 2 awaited, two receipts bring it to 0 and a third is refused. A failed exchange
    // reloads `awaited`, so zero is tested again before each try.
    std::size_t awaited = out->awaited.load();
    do {
      if (awaited == 0) return fail(texts::unexpectedReceipt);
    } while (!out->awaited.compare_exchange_weak(awaited, awaited - 1));
  }
  if (!out->saved.tryPut(std::monostate{})) return fail(texts::duplicateReceipt);
  return {};
}

bool sessionImpl::beginSending(std::shared_ptr<sending> record) {
  std::lock_guard lock(mu_);
  if (out_ || receiving_) return false;
  out_ = std::move(record);
  return true;
}

void sessionImpl::endSending() {
  std::lock_guard lock(mu_);
  out_.reset();
}

bool sessionImpl::beginReceiving() {
  std::lock_guard lock(mu_);
  if (out_ || receiving_) return false;
  receiving_ = true;
  return true;
}

void sessionImpl::endReceiving() {
  std::lock_guard lock(mu_);
  receiving_ = false;
}

// Returns a shared copy, so the record outlives an `endSending` that comes while the loop is still
// putting into it.
std::shared_ptr<sending> sessionImpl::outgoing() {
  std::lock_guard lock(mu_);
  return out_;
}

std::unique_ptr<wakeRequest> sessionImpl::stayAwake() {
  if (!awake_) return nullptr;
  auto held = awake_->hold();
  return held ? std::move(*held) : nullptr;
}

}  // namespace sail
