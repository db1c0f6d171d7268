#include <algorithm>
#include <optional>

#include "session/checksum.h"
#include "session/file_list.h"
#include "session/files.h"
#include "session/names.h"
#include "session/progress.h"
#include "session/sendable.h"
#include "session/session_impl.h"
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
    auto file = sendableFile(path);
    if (!file) return fail(file.error());
    files.push_back(std::move(*file));
  }
  return files;
}

}  // namespace

result<fileInfo> sendableFile(const std::string& path) {
  auto st = statPath(path);
  if (!st) return fail(error::wrap(texts::fill(texts::cannotRead, lastElement(path)), st.error()));
  if (!st->regular || !safeName(st->name)) return fail(texts::notRegular);
  return fileInfo{st->name, st->size};
}

sendOutcome sessionImpl::send(const std::vector<std::string>& paths) {
  if (paths.empty() || paths.size() > maxBatchFiles) return failed(false, texts::batchSize);
  auto files = describe(paths);
  if (!files) return failed(false, files.error());

  const auto record = std::make_shared<sending>();
  if (!beginSending(record)) {
    return {.kind = batchEnd::busyHere, .failure = error::plain(texts::busyHere)};
  }
  const atExit idle([this] { endSending(); });
  const auto awake = stayAwake();

  auto json = encodeFileList(*files);
  if (!json) return failed(false, json.error());
  // From the list on, the peer is involved: any failure leaves the exchange undetermined.
  if (auto written = write(frameFileList, *json); !written) return failed(true, written.error());
  ui_->progress(texts::waitingForAnswer, {texts::fill(texts::fileCount, files->size()), 0}, 0,
                clock::now());

  const auto answer = record->answer.take({&done_});
  if (!answer) return failed(true, cancelledError());
  if (*answer == answerNo) return ended(*ui_, batchEnd::declined, texts::declined);
  if (*answer == answerBusy) return ended(*ui_, batchEnd::peerBusy, texts::peerBusy);
  if (*answer != answerYes) return failed(true, texts::invalidAnswer);

  if (auto sent = sendBatch(paths, *files, *record); !sent) return failed(true, sent.error());
  return ended(*ui_, batchEnd::sent, texts::fill(texts::sent, files->size()));
}

status sessionImpl::sendBatch(const std::vector<std::string>& paths,
                              const std::vector<fileInfo>& files, sending& out) {
  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(sendBufferSize);
  const std::span<std::byte> view(buffer.get(), sendBufferSize);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (auto sent = sendOne(paths[i], files[i], view); !sent) {
      return fail(error::wrap(texts::fill(texts::sendFailed, files[i].Name), sent.error()));
    }
    const timePoint limit = clock::now() + limits_.receipt;
    while (!out.saved.tryTake()) {
      const int woke = waitAny({&out.saved, &done_}, limit);
      if (woke < 0) return fail(texts::noReceipt);
      if (woke == 1) return fail(cancelledError());
    }
  }
  return {};
}

status sessionImpl::sendOne(const std::string& path, const fileInfo& file,
                            std::span<std::byte> buffer) {
  auto source = sourceFile::open(path);
  if (!source) return fail(source.error());
  const auto before = source->status();
  if (!before) return fail(before.error());
  if (!before->regular || before->size != file.Size) return fail(texts::sourceChanged);
  auto hash = sha256::make();
  if (!hash) return fail(hash.error());

  const timePoint start = clock::now();
  std::optional<timePoint> lastReport;
  progress(*ui_, texts::sending, file, 0, lastReport, start);
  std::int64_t sent = 0;
  while (sent < file.Size) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(file.Size - sent, static_cast<std::int64_t>(buffer.size())));
    const auto chunk = buffer.first(count);
    if (auto got = source->readFull(chunk); !got) return got;
    hash->add(chunk);
    if (auto written = writeChunks(chunk); !written) return written;
    sent += static_cast<std::int64_t>(count);
    progress(*ui_, texts::sending, file, sent, lastReport, start);
  }

  const auto after = source->status();
  if (!after || after->size != file.Size || after->modified != before->modified) {
    return fail(texts::changedWhileSending);
  }
  // A file that holds more than its size said would arrive cut short yet verified. Without a
  // digest the receiver never keeps it: it discards the file when the session ends.
  const auto ends = source->atEnd();
  if (!ends) return fail(ends.error());
  if (!*ends) return fail(texts::sourceChanged);
  return write(frameDigest, checksum(*hash));
}

}  // namespace sail
