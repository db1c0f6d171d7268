/*
 * Builds the platform-independent half of saving and reading files on top of single system calls.
 * A part file is made by drawing random names until one is free, then filled by repeating partial
 * writes and handing over each completed window. Reading repeats short reads in the same way. A
 * part keeps a bare pointer to its folder, so the folder must neither move nor die before it.
 */
#include "files/files.h"

#include <random>
#include <utility>

#include "base/utf8_path.h"

namespace sail {
namespace {

constexpr int tempCreationAttempts = 10'000;

std::uint64_t randomNumber() {
  // One generator per thread, so drawing needs no lock.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return generator();
}

}  // namespace

std::string lastElement(std::string_view path) {
  const auto p = pathFromUtf8(path);
  // "/a/" has an empty file name, so the parent "/a" supplies "a".
  return utf8FromPath(p.has_filename() ? p.filename() : p.parent_path().filename());
}

std::string joinPath(std::string_view directory, std::string_view name) {
  return utf8FromPath((pathFromUtf8(directory) / pathFromUtf8(name)).lexically_normal());
}

saveFolder::saveFolder(saveFolder&& other) noexcept
    : handle_(std::exchange(other.handle_, noFileHandle)),
      path_(std::move(other.path_)),
      limit_(other.limit_),
      home_(std::move(other.home_)) {}

// Marking the source as linked keeps its destructor from deleting the file that now belongs to the
// new object.
partFile::partFile(partFile&& other) noexcept
    : folder_(other.folder_),
      handle_(std::exchange(other.handle_, noFileHandle)),
      name_(std::move(other.name_)),
      // Kept by the moved-from object too, whose calls fail naming it.
      receiving_(other.receiving_),
      written_(other.written_),
      linked_(std::exchange(other.linked_, true)),
      hidden_(other.hidden_) {}

sourceFile::sourceFile(sourceFile&& other) noexcept
    : handle_(std::exchange(other.handle_, noFileHandle)), path_(std::move(other.path_)) {}

std::string partFile::describe(const saveFolder& folder, const std::string& receiving) {
  return joinPath(folder.path(), receiving);
}

std::string partFile::describe() const {
  return describe(*folder_, receiving_);
}

result<partFile> partFile::createNamed(const saveFolder& folder, std::string receiving) {
  const std::string described = describe(folder, receiving);
  for (int attempt = 0; attempt < tempCreationAttempts; ++attempt) {
    std::string name = checkedPartName(randomNumber());
    auto made = createExclusive(folder, name, described);
    if (!made) return fail(made.error());
    if (!*made) continue;
    // From here the part owns the handle, so a failure to ready it cleans up through the
    // destructor.
    partFile part(folder, **made, std::move(name), std::move(receiving));
    if (auto ready = part.prepareNamed(); !ready) return fail(ready.error());
    return part;
  }
  return fail(everyNameTaken(described));
}

status partFile::write(std::span<const std::byte> data) {
  // The body runs once even for empty data, so a closed handle is still reported.
  do {
    auto n = writeSome(data);
    if (!n) return fail(n.error());
    data = data.subspan(*n);
    const std::int64_t before = written_;
    written_ += static_cast<std::int64_t>(*n);
    // Finds the first window boundary past the old position. Growing from 7 to 17 MiB hands over
    // the windows ending at 8 and 16; starting at exactly 8 begins with 16, so none is repeated.
    for (std::int64_t end = (before / writeBehindWindow + 1) * writeBehindWindow; end <= written_;
         end += writeBehindWindow) {
      if (auto behind = writeBehind(end); !behind) return behind;
    }
  } while (!data.empty());
  return {};
}

status sourceFile::readFull(std::span<std::byte> buffer) {
  std::size_t done = 0;
  // An empty buffer succeeds without a read, even at the end of the file.
  while (done < buffer.size()) {
    auto n = readSome(buffer.subspan(done));
    if (!n) return fail(n.error());
    if (*n == 0) return fail(done == 0 ? eofError() : unexpectedEofError());
    done += *n;
  }
  return {};
}

result<bool> sourceFile::atEnd() {
  std::byte one[1];
  auto n = readSome(one);
  if (!n) return fail(n.error());
  return *n == 0;
}

}  // namespace sail
