/*
 * Implements the transfer's file operations on Win32. Each path goes through systemPath first, and
 * a path it rejects ends the call before the file system is touched. Handles are kept as
 * std::intptr_t, with noHandle marking an object that owns nothing, so closing and moving rest on
 * that one value. A received file is created under a random name, written in order and closed,
 * after which moveNoReplace can give it its final name. A source file is opened once, and both its
 * status and its content come from that handle.
 */
#include <windows.h>

#include <algorithm>
#include <random>
#include <utility>

#include "session/files.h"
#include "session/texts.h"
#include "session/utf16_windows.h"

namespace sail {
namespace {

constexpr int tempCreationAttempts = 10'000;
// FILETIME counts 100 ns ticks since 1601; the status keeps them all.
constexpr std::int64_t ticksPerSecond = 10'000'000;
constexpr std::int64_t nanosecondsPerTick = 100;

HANDLE asHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}
std::intptr_t fromHandle(HANDLE handle) {
  return reinterpret_cast<std::intptr_t>(handle);
}
// INVALID_HANDLE_VALUE, not null, is what CreateFileW returns on failure, so it also serves as the
// "owns nothing" mark.
const std::intptr_t noHandle = fromHandle(INVALID_HANDLE_VALUE);

error lastError(const std::string& operation) {
  return osError(static_cast<int>(GetLastError()), operation);
}

// One generator per thread, seeded on first use, so no lock is needed. Two threads may still draw
// the same number; CREATE_NEW in partFile::create settles that.
std::string randomDigits() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::to_string(generator());
}

// Seconds stay counted from 1601, not from the Unix epoch. 10,000,005 ticks give 1 second and 5 *
// 100 = 500 nanoseconds.
fileTime toFileTime(const FILETIME& t) {
  const auto ticks =
      static_cast<std::int64_t>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
  return {ticks / ticksPerSecond, ticks % ticksPerSecond * nanosecondsPerTick};
}

result<fileStatus> statusOf(HANDLE file, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return fail(lastError("stat " + path));
  const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Size and time arrive as two 32-bit halves; the high half is widened before the shift, or its
  // bits would be lost. Being no directory is not enough for a regular file: the handle must also
  // be on a disk, which rules out pipes and consoles.
  return fileStatus{
      lastElement(path), !directory && GetFileType(file) == FILE_TYPE_DISK,
      static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow),
      toFileTime(info.ftLastWriteTime)};
}

// The entry itself, read from its directory: found even where its attributes cannot be read
// (a file another program holds open without sharing).
bool listedInDirectory(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

}  // namespace

// Backup semantics are what let CreateFileW open a directory. Asking for attributes only, and
// sharing everything, keeps the query from disturbing other users of the file.
result<fileStatus> statPath(const std::string& path) {
  auto wide = systemPath(path);
  if (!wide) return fail(wide.error());
  // Following links: CreateFileW opens what a reparse point leads to.
  const HANDLE file = CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(lastError("stat " + path));
  // statusOf has stored any error code by the time it returns, so CloseHandle cannot overwrite it.
  auto st = statusOf(file, path);
  CloseHandle(file);
  return st;
}

bool entryExists(const std::string& path) {
  auto wide = systemPath(path);
  if (!wide) return false;
  // Neither call follows a reparse point: a link to nowhere still exists.
  return GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES || listedInDirectory(*wide);
}

// With no flags set, a file is not copied to another volume either: the move then fails, so both
// paths should be on the same volume.
status moveNoReplace(const std::string& from, const std::string& to) {
  auto source = systemPath(from);
  if (!source) return fail(source.error());
  auto target = systemPath(to);
  if (!target) return fail(target.error());
  // Without MOVEFILE_REPLACE_EXISTING the move fails on any existing entry, whatever the case
  // of its name.
  if (!MoveFileExW(source->c_str(), target->c_str(), 0)) return fail(lastError("rename " + to));
  return {};
}

status removeFile(const std::string& path) {
  auto wide = systemPath(path);
  if (!wide) return fail(wide.error());
  if (!DeleteFileW(wide->c_str())) return fail(lastError("remove " + path));
  return {};
}

result<partFile> partFile::create(const std::string& directory) {
  // An empty directory stays empty, which makes the name relative to the current directory; a
  // backslash is added only where no separator ends the path.
  const std::string lead =
      directory.empty() || directory.ends_with('\\') || directory.ends_with('/') ? directory
                                                                                 : directory + '\\';
  for (int attempt = 0; attempt < tempCreationAttempts; ++attempt) {
    std::string path = lead;
    path.append(prefix).append(randomDigits()).append(suffix);
    auto wide = systemPath(path);
    if (!wide) return fail(wide.error());
    // CREATE_NEW makes the existence check and the creation one step. Others may read the file
    // meanwhile, but without FILE_SHARE_DELETE it cannot be renamed until close() has run.
    const HANDLE file = CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return partFile(fromHandle(file), std::move(path));
    const DWORD code = GetLastError();
    // Only a name collision is worth another draw; any other failure, such as a missing folder,
    // would repeat on every attempt.
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      return fail(osError(static_cast<int>(code), "create " + path));
    }
  }
  return fail(osError(ERROR_FILE_EXISTS,
                      "create " + lead + std::string(prefix) + "*" + std::string(suffix)));
}

// The source is left with noHandle, so its destructor does not close the handle that now belongs
// here.
partFile::partFile(partFile&& other) noexcept
    : handle_(std::exchange(other.handle_, noHandle)),
      path_(std::move(other.path_)),
      written_(other.written_) {}

partFile::~partFile() {
  if (handle_ != noHandle) CloseHandle(asHandle(handle_));
}

status partFile::write(std::span<const std::byte> data) {
  if (handle_ == noHandle) return fail(osError(ERROR_INVALID_HANDLE, "write " + path_));
  while (!data.empty()) {
    // WriteFile takes a 32-bit count, so a request is capped at 1 GiB: 2.5 GiB goes out as 1, 1
    // and 0.5. The loop advances by what was really written.
    const auto count = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD n = 0;
    if (!WriteFile(asHandle(handle_), data.data(), count, &n, nullptr)) {
      return fail(lastError("write " + path_));
    }
    data = data.subspan(n);
    written_ += n;
  }
  return {};
}

// A second call succeeds without doing anything. The handle is given up before the result is
// known, so the destructor never closes it again, even after a failure.
status partFile::close() {
  if (handle_ == noHandle) return {};
  if (!CloseHandle(asHandle(std::exchange(handle_, noHandle)))) {
    return fail(lastError("close " + path_));
  }
  return {};
}

// The share mode holds for the object's whole life, so the size reported by status() stays true
// while the content is read.
result<sourceFile> sourceFile::open(const std::string& path) {
  auto wide = systemPath(path);
  if (!wide) return fail(wide.error());
  // Others may read while we send, but not write, rename or delete.
  const HANDLE file = CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file != INVALID_HANDLE_VALUE) return sourceFile(fromHandle(file), path);
  // Held open for writing by another program: its content may be changing under us.
  if (GetLastError() == ERROR_SHARING_VIOLATION) return fail(texts::sourceChanged);
  return fail(lastError("open " + path));
}

sourceFile::sourceFile(sourceFile&& other) noexcept
    : handle_(std::exchange(other.handle_, noHandle)), path_(std::move(other.path_)) {}

sourceFile::~sourceFile() {
  if (handle_ != noHandle) CloseHandle(asHandle(handle_));
}

result<fileStatus> sourceFile::status() const {
  return statusOf(asHandle(handle_), path_);
}

// An empty buffer succeeds without a read. With a 4-byte buffer, a 10-byte file fills it twice,
// then fails with the unexpected-end error after 2 bytes; an 8-byte file gives the end-of-stream
// error on the third call.
status sourceFile::readFull(std::span<std::byte> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const auto count = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(asHandle(handle_), buffer.data() + done, count, &n, nullptr)) {
      return fail(lastError("read " + path_));
    }
    // ReadFile reports the end of a file as success with zero bytes, so this test is also what
    // stops the loop.
    if (n == 0) return fail(done == 0 ? eofError() : unexpectedEofError());
    done += n;
  }
  return {};
}

}  // namespace sail
