#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "base/utf16_windows.h"
#include "files/files.h"
#include "files/system_path_windows.h"

namespace sail {
namespace {

// NTFS, exFAT and FAT with long names all hold names of 255 UTF-16 code units.
constexpr std::size_t maxNameUnits = 255;
// FILETIME counts 100 ns ticks since 1601; the status keeps them all.
constexpr std::int64_t ticksPerSecond = 10'000'000;
constexpr std::int64_t nanosecondsPerTick = 100;

HANDLE asHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}
std::intptr_t fromHandle(HANDLE handle) {
  return reinterpret_cast<std::intptr_t>(handle);
}
// INVALID_HANDLE_VALUE, which is what a moved-from object holds (files.h).
constexpr std::intptr_t noHandle = noFileHandle;

error lastError(std::string operation, const std::string& file) {
  return osError(static_cast<int>(GetLastError()), std::move(operation), file);
}

fileTime toFileTime(const FILETIME& t) {
  const auto ticks =
      static_cast<std::int64_t>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
  return {ticks / ticksPerSecond, ticks % ticksPerSecond * nanosecondsPerTick};
}

result<fileStatus> statusOf(HANDLE file, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return fail(lastError("stat", path));
  const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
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

bool deleteOnClose(HANDLE file, bool wanted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = wanted ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)) !=
         0;
}

// Moves `file` to `name` inside `folder` (on the volume the file is on): by handle, so the
// folder's path plays no part.
// NtSetInformationFile takes the name relative to the folder's handle as it is; the Win32
// wrapper would first make it a path relative to the current directory. Any entry with that
// name fails the rename with ERROR_ALREADY_EXISTS.
DWORD renameInFolder(HANDLE file, HANDLE folder, const std::wstring& name) {
  const std::size_t nameBytes = name.size() * sizeof(wchar_t);
  std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->FileName, name.data(), nameBytes);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = NtSetInformationFile(file, &io, info, static_cast<ULONG>(buffer.size()),
                                               FileRenameInformation);
  return status >= 0 ? ERROR_SUCCESS : RtlNtStatusToDosError(status);
}

}  // namespace

result<fileStatus> statPath(const std::string& path) {
  auto wide = systemPath(path);
  if (!wide) return fail(wide.error());
  // Following links: CreateFileW opens what a reparse point leads to.
  const HANDLE file = CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(lastError("stat", path));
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

result<saveFolder> saveFolder::open(const std::string& path) {
  auto wide = systemPath(path);
  if (!wide) return fail(wide.error());
  // Without FILE_SHARE_DELETE nobody can rename or delete the folder while the batch runs.
  const HANDLE folder =
      CreateFileW(wide->c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return fail(lastError("open", path));
  return saveFolder(fromHandle(folder), path, {nameLimit::unlimited, maxNameUnits});
}

// A temporary file here is deleted by the system when its last handle closes, however the
// process ends: none is ever left behind.
void saveFolder::removeAbandonedParts() const {}

// Made hidden and deleted when closed, so the probe is never seen for long nor left behind.
std::optional<bool> saveFolder::takesName(const std::string& name) const {
  auto wide = systemPath(joinPath(path_, name));
  if (!wide) return false;
  const HANDLE probe = CreateFileW(wide->c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_INVALID_NAME) return false;
    return std::nullopt;
  }
  CloseHandle(probe);
  return true;
}

// What this user may still write there, quotas included.
result<std::uint64_t> saveFolder::freeBytes() const {
  auto wide = systemPath(path_);
  if (!wide) return fail(wide.error());
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(wide->c_str(), &available, nullptr, nullptr)) {
    return fail(lastError("free space", path_));
  }
  return std::uint64_t{available.QuadPart};
}

saveFolder::~saveFolder() {
  if (handle_ != noHandle) CloseHandle(asHandle(handle_));
}

result<partFile> partFile::create(const saveFolder& folder, std::string receiving, form) {
  return createNamed(folder, std::move(receiving));
}

result<std::optional<std::intptr_t>> partFile::createExclusive(const saveFolder& folder,
                                                               const std::string& name,
                                                               const std::string& described) {
  auto wide = systemPath(joinPath(folder.home_.path, name));
  if (!wide) return fail(osError(wide.error().code(), "create", described));
  const HANDLE file = CreateFileW(wide->c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) return fromHandle(file);
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return std::nullopt;
  return fail(osError(static_cast<int>(code), "create", described));
}

// From here on the system deletes the file when its last handle closes, however the process
// ends.
status partFile::prepareNamed() {
  if (!deleteOnClose(asHandle(handle_), true)) return fail(lastError("create", describe()));
  return {};
}

error partFile::everyNameTaken(const std::string& described) {
  return osError(ERROR_FILE_EXISTS, "create", described);
}

partFile::~partFile() {
  if (handle_ != noHandle) CloseHandle(asHandle(handle_));
}

result<std::size_t> partFile::writeSome(std::span<const std::byte> data) {
  if (handle_ == noHandle) return fail(osError(ERROR_INVALID_HANDLE, "write", describe()));
  const auto count = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
  DWORD n = 0;
  if (!WriteFile(asHandle(handle_), data.data(), count, &n, nullptr)) {
    return fail(lastError("write", describe()));
  }
  return std::size_t{n};
}

// The system's cache manager writes behind on its own and drops what it wrote.
status partFile::writeBehind(std::int64_t) {
  return {};
}

// Writes go straight to the handle that is later renamed: nothing is held back to report.
status partFile::finish() {
  if (handle_ == noHandle) return fail(osError(ERROR_INVALID_HANDLE, "close", describe()));
  return {};
}

// The disposition is cleared just before the rename (a file marked for deletion cannot be
// renamed) and set again when the name is taken or the rename fails.
result<linkOutcome> partFile::link(const std::string& name) {
  if (handle_ == noHandle) return fail(osError(ERROR_INVALID_HANDLE, "link", describe()));
  auto wide = toUtf16(name);
  if (!wide) return fail(osError(wide.error().code(), "link", describe()));
  const HANDLE file = asHandle(handle_);
  if (!deleteOnClose(file, false)) return fail(lastError("link", describe()));
  const DWORD code = renameInFolder(file, asHandle(folder_->handle_), *wide);
  if (code == ERROR_SUCCESS) {
    // Our handle holds delete access, which keeps others from opening the saved file.
    CloseHandle(asHandle(std::exchange(handle_, noHandle)));
    linked_ = true;
    return linkOutcome::linked;
  }
  (void)deleteOnClose(file, true);
  const std::string target = joinPath(folder_->path(), name);
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS || entryExists(target)) {
    return linkOutcome::nameTaken;
  }
  return fail(osError(static_cast<int>(code), "rename", target));
}

result<sourceFile> sourceFile::open(const std::string& path) {
  auto wide = systemPath(path);
  if (!wide) return fail(wide.error());
  // Others may read while we send, but not write, rename or delete.
  const HANDLE file = CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file != INVALID_HANDLE_VALUE) return sourceFile(fromHandle(file), path);
  // A file another program holds open for writing fails with the system's sharing violation,
  // which tells the user what to do better than any text of ours.
  return fail(lastError("open", path));
}

sourceFile::~sourceFile() {
  if (handle_ != noHandle) CloseHandle(asHandle(handle_));
}

result<fileStatus> sourceFile::status() const {
  return statusOf(asHandle(handle_), path_);
}

result<std::size_t> sourceFile::readSome(std::span<std::byte> buffer) {
  const auto count = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  DWORD n = 0;
  if (!ReadFile(asHandle(handle_), buffer.data(), count, &n, nullptr)) {
    return fail(lastError("read", path_));
  }
  return std::size_t{n};
}

}  // namespace sail
