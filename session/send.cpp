#include <algorithm>
#include <optional>

#include "base/saturating.h"
#include "files/files.h"
#include "files/names.h"
#include "session/batch_walk.h"
#include "session/checksum.h"
#include "session/entry_paths.h"
#include "session/file_list.h"
#include "session/progress.h"
#include "session/sendable.h"
#include "session/session_impl.h"
#include "session/shown_paths.h"
#include "session/texts.h"

namespace sail {
namespace {

sendOutcome failed(bool mustReset, error e) {
  return {.kind = batchEnd::failed, .mustReset = mustReset, .failure = std::move(e)};
}
sendOutcome failed(bool mustReset, const char* text) {
  return failed(mustReset, error::plain(text));
}
// Ends the batch without error: tells the user and says how it ended.
sendOutcome ended(transferUI& ui, batchEnd kind, const std::string& text) {
  ui.complete(kind, text);
  return {.kind = kind, .mustReset = false, .failure = std::nullopt};
}

// The outgoing list, or the reason a path cannot be offered.
result<std::vector<fileInfo>> describe(const std::vector<std::string>& paths) {
  std::vector<fileInfo> files;
  files.reserve(paths.size());
  for (const std::string& path : paths) {
    auto file = sendableToProtocol1(path);
    if (!file) return fail(file.error());
    files.push_back(std::move(*file));
  }
  return files;
}

// Opens every source of `batch` once: one that another program holds locked, or that cannot be
// read for any other reason, is named before the list goes out rather than after the peer said
// yes, when the only way to stop is to end the pairing.
status openable(const outgoingBatch& batch) {
  for (std::size_t i = 0; i < batch.sources.size(); ++i) {
    const std::string& source = batch.sources[i];
    if (source.empty()) continue;  // a folder entry
    if (auto opened = sourceFile::open(source); !opened) {
      return fail(error::wrap(texts::fill(texts::cannotRead, batch.entries[i].Name),
                              shownWithout(opened.error(), source)));
    }
  }
  return {};
}

// What a batch offers in `spoken`: bare files only, or folders walked as well where the protocol
// allows them.
result<outgoingBatch> walk(const std::vector<std::string>& paths, const protocol& spoken) {
  if (paths.empty()) return fail(texts::batchSize);
  // Too many paths are refused before each of them is looked at.
  if (paths.size() > spoken.maxEntries) return fail(spoken.tooLarge);
  if (!spoken.allowsFolders()) {
    auto files = describe(paths);
    if (!files) return fail(files.error());
    return outgoingBatch{.entries = std::move(*files), .sources = paths};
  }
  auto batch = walkBatch(paths);
  if (batch && batch->entries.size() > spoken.maxEntries) return fail(spoken.tooLarge);
  return batch;
}

result<outgoingBatch> offer(const std::vector<std::string>& paths, const protocol& spoken) {
  auto batch = walk(paths, spoken);
  if (!batch) return batch;
  if (auto opened = openable(*batch); !opened) return fail(opened.error());
  return batch;
}

// What the walk left out, for the end of the batch: a notice, not a failure.
std::string skippedNote(const outgoingBatch& batch) {
  std::string parts;
  if (batch.skippedLinks > 0) parts = texts::fill(texts::skippedLinks, batch.skippedLinks);
  if (batch.skippedSpecial > 0) {
    if (!parts.empty()) parts += "和 ";
    parts += texts::fill(texts::skippedSpecial, batch.skippedSpecial);
  }
  return parts.empty() ? parts : texts::fill(texts::skipped, parts);
}

std::size_t fileCount(const std::vector<fileInfo>& entries) {
  return static_cast<std::size_t>(
      std::ranges::count_if(entries, [](const fileInfo& e) { return !isFolderEntry(e); }));
}

}  // namespace

error directionControlRefusal(std::string_view name) {
  return error::plain(texts::fill(texts::directionControl, withDirectionControlsShown(name)));
}

result<fileInfo> sendableFile(const std::string& path) {
  auto st = statPath(path);
  if (!st) {
    return fail(error::wrap(texts::fill(texts::cannotRead, lastElement(path)),
                            shownWithout(st.error(), path)));
  }
  if (hasDirectionControl(st->name)) return fail(directionControlRefusal(st->name));
  if (!st->regular || !safeName(st->name)) return fail(texts::notRegular);
  return fileInfo{st->name, st->size};
}

result<fileInfo> sendableToProtocol1(const std::string& path) {
  if (isFolderPath(path)) return fail(std::string(texts::notRegular) + texts::peerTakesNoFolders);
  return sendableFile(path);
}

sendOutcome sessionImpl::send(const std::vector<std::string>& paths) {
  auto batch = offer(paths, spoken_);
  if (!batch) return failed(false, batch.error());
  const std::vector<fileInfo>* files = &batch->entries;

  const auto record = std::make_shared<sending>(spoken_.window.files);
  if (!beginSending(record)) {
    return {.kind = batchEnd::busyHere, .failure = error::plain(texts::busyHere)};
  }
  const atExit idle([this] { endSending(); });
  const auto awake = stayAwake();

  auto json = encodeFileList(*files);
  if (!json) return failed(false, json.error());
  if (json->size() > spoken_.maxListBytes) return failed(false, spoken_.tooLarge);
  // From the list on, the peer is involved: any failure leaves the exchange undetermined.
  if (auto written = write(frameFileList, *json); !written) return failed(true, written.error());
  const std::size_t count = fileCount(*files);
  ui_->progress(texts::waitingForAnswer, {texts::fill(texts::fileCount, count), 0}, 0,
                clock::now());

  const auto answer = record->answer.take({&done_});
  if (!answer) return failed(true, cancelledError());
  if (*answer == answerNo) return ended(*ui_, batchEnd::declined, texts::declined);
  if (*answer == answerBusy) return ended(*ui_, batchEnd::peerBusy, texts::peerBusy);
  if (*answer != answerYes) return failed(true, texts::invalidAnswer);

  if (auto sent = sendBatch(batch->sources, *files, *record); !sent) {
    sendOutcome cut = failed(true, sent.error());
    // Only a close of our own leaves the failure bare: the user ended the pairing.
    cut.tellsEnd = sent.error().kind() != errorKind::cancelled;
    return cut;
  }
  return ended(*ui_, batchEnd::sent, texts::fill(texts::sent, count) + skippedNote(*batch));
}

status sessionImpl::sendBatch(const std::vector<std::string>& paths,
                              const std::vector<fileInfo>& files, sending& out) {
  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(sendBufferSize);
  const std::span<std::byte> view(buffer.get(), sendBufferSize);
  if (!spoken_.runsAhead()) return sendOneAtATime(paths, files, out, view);
  return sendAhead(paths, files, out, view);
}

sessionImpl::receipt sessionImpl::awaitReceipt(sending& out, timePoint limit) {
  while (!out.saved.tryTake()) {
    const int woke = waitAny({&out.saved, &done_}, limit);
    if (woke < 0) return receipt::late;
    if (woke == 1) return receipt::cancelled;
  }
  return receipt::arrived;
}

// Each file waits for the receipt of the one before.
status sessionImpl::sendOneAtATime(const std::vector<std::string>& paths,
                                   const std::vector<fileInfo>& files, sending& out,
                                   std::span<std::byte> buffer) {
  progressCounter perFile;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto cut = [&](std::optional<error> cause, bool fromHere) {
      return fail(cutShort(files[i].Name, std::move(cause), fromHere, i, files.size()));
    };
    if (auto sent = sendOne(paths[i], files[i], buffer, perFile, out); !sent) {
      return cut(std::move(sent.error().cause), !sent.error().onWire);
    }
    switch (awaitReceipt(out, clock::now() + limits_.receipt)) {
      case receipt::arrived:
        break;
      case receipt::late:
        return cut(error::plain(texts::noReceipt), true);
      case receipt::cancelled:
        // A receipt handed over as the session ended still counts.
        if (out.saved.tryTake()) break;
        return cut(std::nullopt, false);
    }
  }
  return {};
}

// Files follow each other without waiting, as long as the files and bytes not yet acknowledged
// stay within the protocol's receipt window. Receipts still come one per file, in order, so the
// oldest unacknowledged file is the one the receiver is working on: a failure of the connection
// names that file, a failure of a file here names the file being read.
status sessionImpl::sendAhead(const std::vector<std::string>& paths,
                              const std::vector<fileInfo>& entries, sending& out,
                              std::span<std::byte> buffer) {
  std::vector<std::size_t> files;  // the entries that carry data and get a receipt
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!isFolderEntry(entries[i])) files.push_back(i);
  }
  progressCounter overBatch(totalSize(entries), clock::now());
  std::size_t acknowledged = 0;  // files [acknowledged, next) await their receipts
  std::size_t next = 0;
  std::int64_t awaitedBytes = 0;
  const auto acknowledge = [&] { awaitedBytes -= entries[files[acknowledged++]].Size; };
  const auto oldest = [&] { return entries[files[acknowledged]].Name; };
  const auto cut = [&](const std::string& named, std::optional<error> cause, bool fromHere) {
    return fail(cutShort(named, std::move(cause), fromHere, acknowledged, files.size()));
  };
  const auto settleOldest = [&]() -> status {
    switch (awaitReceipt(out, clock::now() + limits_.receipt)) {
      case receipt::arrived:
        acknowledge();
        return {};
      case receipt::late:
        return cut(oldest(), error::plain(texts::noReceipt), true);
      case receipt::cancelled:
        // Receipts the loop handed over before the session ended count as saved.
        while (acknowledged < next && out.saved.tryTake()) acknowledge();
        if (acknowledged == files.size()) return {};
        return cut(oldest(), std::nullopt, false);
    }
    return {};
  };
  for (; next < files.size(); ++next) {
    const fileInfo& file = entries[files[next]];
    while (acknowledged < next && out.saved.tryTake()) acknowledge();
    while (acknowledged < next && (next - acknowledged >= spoken_.window.files ||
                                   saturatingAdd(awaitedBytes, file.Size) > spoken_.window.bytes)) {
      if (auto settled = settleOldest(); !settled) return settled;
    }
    if (auto sent = sendOne(paths[files[next]], file, buffer, overBatch, out); !sent) {
      if (sent.error().onWire) {
        while (acknowledged < next && out.saved.tryTake()) acknowledge();
        return cut(oldest(), std::move(sent.error().cause), false);
      }
      // The files before this one went out whole: their receipts tell what was saved.
      const timePoint limit = clock::now() + limits_.receipt;
      while (acknowledged < next && awaitReceipt(out, limit) == receipt::arrived) acknowledge();
      return cut(file.Name, std::move(sent.error().cause), true);
    }
    awaitedBytes += file.Size;
  }
  while (acknowledged < files.size()) {
    if (auto settled = settleOldest(); !settled) return settled;
  }
  return {};
}

error sessionImpl::cutShort(const std::string& named, std::optional<error> cause, bool fromHere,
                            std::size_t saved, std::size_t total) {
  if (!fromHere) {
    // A broken write is seen by the message loop too, which learns why: the peer said goodbye
    // or the connection failed. Wait for it a moment rather than guess from the write.
    if (!done_.fired()) (void)waitAny({&done_}, clock::now() + endGrace);
    std::lock_guard lock(mu_);
    if (ended_) {
      cause = ended_;
    } else if (done_.fired()) {
      return cancelledError();  // our own close: the user ended the pairing
    }
  }
  if (!cause) return cancelledError();
  const error& why = *cause;
  std::string reason;
  if (!fromHere && (why.kind() == errorKind::eof || why.kind() == errorKind::peerEnded)) {
    reason = texts::peerEnded;
  } else if (!fromHere && why.kind() != errorKind::plain) {
    reason = texts::connectionLost;
  } else {
    reason = texts::sentence(userText(why)) + texts::pairingEnded;
  }
  reason += texts::fill(texts::fill(texts::savedOfBatch, saved), total);
  return error::wrap(texts::fill(texts::sendFailed, named), error::over(reason, why));
}

std::expected<void, sendFault> sessionImpl::sendOne(const std::string& path, const fileInfo& file,
                                                    std::span<std::byte> buffer,
                                                    progressCounter& counter, sending& out) {
  const auto inFile = [&path](error e) {
    return std::unexpected(sendFault{shownWithout(std::move(e), path), false});
  };
  const auto onWire = [](error e) { return std::unexpected(sendFault{std::move(e), true}); };
  auto source = sourceFile::open(path);
  if (!source) return inFile(source.error());
  const auto before = source->status();
  if (!before) return inFile(before.error());
  if (!before->regular || before->size != file.Size) return inFile(error(texts::sourceChanged));
  auto hash = sha256::make();
  if (!hash) return inFile(hash.error());

  counter.beginFile(file);
  counter.report(*ui_, texts::sending, 0);
  std::int64_t sent = 0;
  while (sent < file.Size) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(file.Size - sent, static_cast<std::int64_t>(buffer.size())));
    const auto chunk = buffer.first(count);
    if (auto got = source->readFull(chunk); !got) return inFile(got.error());
    hash->add(chunk);
    if (auto written = writeChunks(chunk); !written) return onWire(written.error());
    sent += static_cast<std::int64_t>(count);
    counter.report(*ui_, texts::sending, sent);
  }

  const auto after = source->status();
  if (!after || after->size != file.Size || after->modified != before->modified) {
    return inFile(error(texts::changedWhileSending));
  }
  // A file that holds more than its size said would arrive cut short yet verified. Without a
  // digest the receiver never keeps it: it discards the file when the session ends.
  const auto ends = source->atEnd();
  if (!ends) return inFile(ends.error());
  if (!*ends) return inFile(error(texts::sourceChanged));
  // From its digest on the file may be acknowledged; a receipt before that is the peer's fault.
  if (spoken_.runsAhead()) out.awaited.fetch_add(1);
  if (auto written = write(frameDigest, checksum(*hash)); !written) {
    return onWire(written.error());
  }
  counter.endFile();
  return {};
}

}  // namespace sail
