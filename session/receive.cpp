#include <algorithm>
#include <optional>

#include "files/files.h"
#include "files/names.h"
#include "files/save.h"
#include "files/save_tree.h"
#include "session/checksum.h"
#include "session/entry_paths.h"
#include "session/progress.h"
#include "session/session_impl.h"
#include "session/shown_paths.h"
#include "session/texts.h"

namespace sail {
namespace {

bool validEntries(const std::vector<fileInfo>& files, entryRule rule) {
  switch (rule) {
    case entryRule::bareName:
      return std::ranges::all_of(files,
                                 [](const fileInfo& f) { return f.Size >= 0 && safeName(f.Name); });
    case entryRule::relativePath:
      return std::ranges::all_of(files, safeEntry);
  }
  return false;
}

bool sameText(std::span<const std::byte> payload, const std::string& text) {
  return std::ranges::equal(payload, asBytes(text));
}

}  // namespace

status sessionImpl::receiveFiles(const std::vector<fileInfo>& files, std::span<std::byte> buffer) {
  if (files.empty() || files.size() > spoken_.maxEntries) return fail(texts::invalidList);
  if (!validEntries(files, spoken_.entries)) return fail(texts::invalidEntry);
  if (!beginReceiving()) return write(frameAnswer, answerBusy);
  const atExit idle([this] { endReceiving(); });
  const auto awake = stayAwake();

  const auto answer = ask(files);
  if (!answer) return fail(answer.error());
  // Without a directory there is nowhere to save: treated as declined.
  if (!answer->accepted || answer->directory.empty()) return write(frameAnswer, answerNo);
  if (auto written = write(frameAnswer, answerYes); !written) return written;
  return receiveBatch(answer->directory, files, buffer);
}

result<receiveAnswer> sessionImpl::ask(const std::vector<fileInfo>& files) {
  peerWatch watch(*conn_, [this] { close(); });
  const receiveAnswer answer = ui_->receive(files);
  if (auto left = watch.stop()) return fail(*left);
  return answer;
}

status sessionImpl::receiveBatch(const std::string& directory, const std::vector<fileInfo>& files,
                                 std::span<std::byte> buffer) {
  auto folder = saveFolder::open(directory);
  if (!folder) {
    return fail(error::wrap(texts::fill(texts::receiveFailed, files.front().Name),
                            shownBelow(folder.error(), directory)));
  }
  folder->removeAbandonedParts();
  saveTree tree(*folder);
  std::size_t saved = 0;
  progressCounter counter =
      spoken_.batchProgress ? progressCounter(totalSize(files), clock::now()) : progressCounter();
  for (const fileInfo& file : files) {
    const bool isFolder = spoken_.allowsFolders() && isFolderEntry(file);
    if (auto got = receiveEntry(tree, file, isFolder, buffer, counter); !got) {
      return fail(error::wrap(texts::fill(texts::receiveFailed, file.Name),
                              shownBelow(got.error(), directory)));
    }
    if (isFolder) continue;
    ++saved;
    if (auto written = write(frameSaved, std::string_view{}); !written) return written;
  }
  ui_->complete(batchEnd::received, texts::fill(texts::received, saved));
  return {};
}

// A bare file name lands in the save directory itself; a relative path may lead through
// folders, made below it as needed. A folder entry carries no data.
status sessionImpl::receiveEntry(saveTree& tree, const fileInfo& file, bool isFolder,
                                 std::span<std::byte> buffer, progressCounter& counter) {
  if (spoken_.entries == entryRule::bareName) {
    return receiveOne(*tree.folder({}).value(), file, file.Name, buffer, counter);
  }
  const auto parts = pathComponents(file.Name);
  const std::span<const std::string_view> all(parts);
  auto where = tree.folder(isFolder ? all : all.first(all.size() - 1));
  if (!where) return fail(where.error());
  if (isFolder) return {};
  return receiveOne(**where, file, std::string(parts.back()), buffer, counter);
}

status sessionImpl::receiveOne(const saveFolder& folder, const fileInfo& file,
                               const std::string& saveAs, std::span<std::byte> buffer,
                               progressCounter& counter) {
  auto hash = sha256::make();
  if (!hash) return fail(hash.error());
  // Declared before the deadline's clean-up, so it is dropped (and with it a file that was never
  // saved) after the deadline is cleared.
  auto part = partFile::create(folder, saveAs);
  if (!part) return fail(part.error());
  const atExit clearDeadline([&] { (void)conn_->SetReadDeadline(noDeadline); });

  counter.beginFile(file);
  counter.report(*ui_, texts::receiving, 0);
  std::int64_t received = 0;
  for (;;) {
    (void)conn_->SetReadDeadline(clock::now() + limits_.frameRead);
    auto next = read(buffer);
    if (!next) return fail(next.error());
    const auto payload = next->payload;
    if (next->type == frameDigest) {
      if (received != file.Size || !sameText(payload, checksum(*hash))) {
        return fail(texts::badDigest);
      }
      if (auto finished = part->finish(); !finished) return finished;
      counter.endFile();
      return saveWithoutOverwrite(*part, saveAs, folder.limit());
    }
    const auto room = static_cast<std::uint64_t>(file.Size - received);
    if (next->type != frameChunk || payload.empty() || payload.size() > room) {
      return fail(texts::badLength);
    }
    if (auto written = part->write(payload); !written) return written;
    hash->add(payload);
    received += static_cast<std::int64_t>(payload.size());
    counter.report(*ui_, texts::receiving, received);
  }
}

}  // namespace sail
