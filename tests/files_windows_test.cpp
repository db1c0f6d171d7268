// The file layer on Windows: UTF-16 names, paths beyond 260 characters, case-insensitive names,
// sharing while sending and full-precision times.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "base/system_message.h"
#include "files/files.h"
#include "files/save.h"
#include "net/connection.h"
#include "tests/files_support.h"

namespace sail::testing {
namespace {

namespace fs = std::filesystem;

std::wstring longForm(const fs::path& p) {
  return LR"(\\?\)" + p.native();
}

std::string repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

HANDLE openForWriting(const fs::path& p) {
  return CreateFileW(longForm(p).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

std::string readAll(const std::string& path, std::size_t size) {
  auto file = sourceFile::open(path);
  if (!file) return "open failed: " + file.error().text();
  std::string content(size, '\0');
  auto got = file->readFull(std::as_writable_bytes(std::span(content)));
  if (!got) return "read failed: " + got.error().text();
  return content;
}

// The names in a folder, sorted, through the file API itself (the standard library's directory
// listing stops at 260 characters here).
std::vector<std::string> namesInLongPath(const fs::path& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((longForm(folder) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return {"listing failed"};
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(utf8FromPath(fs::path(name)));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::ranges::sort(names);
  return names;
}

// A path the file API cannot be given (not UTF-8) fails naming it, as the system's own failures
// do; a temporary file that cannot take such a name names the file being received, and stays as
// it was.
TEST_F(fileLayer, aNameThatIsNotUtf8FailsNamingTheFile) {
  const std::string bad = utf8FromPath(dir.path()) + "\\a\xFF.txt";
  for (const auto& failed :
       {statPath(bad).error(), saveFolder::open(bad).error(), sourceFile::open(bad).error()}) {
    EXPECT_EQ(failed.subject(), bad) << failed.text();
    EXPECT_EQ(failed.code(), ERROR_NO_UNICODE_TRANSLATION);
  }
  auto folder = openFolder();
  auto part = partFile::create(folder, "a.txt");
  ASSERT_TRUE(part.has_value()) << part.error().text();
  const auto linked = part->link("a\xFF.txt");
  ASSERT_FALSE(linked.has_value());
  EXPECT_EQ(linked.error().subject(), at("a.txt")) << linked.error().text();
  ASSERT_TRUE(saveWithoutOverwrite(*part, "a.txt", folder.limit()).has_value());
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.txt"});
}

// Folders of 60 Chinese characters, five deep: the file names end well past 300 UTF-16 units.
TEST_F(fileLayer, chineseNamesBeyondTheOldPathLimit) {
  const fs::path top = dir.path() / pathFromUtf8(repeat("帆", 59) + "0");
  fs::path deep = top;
  ASSERT_TRUE(CreateDirectoryW(longForm(deep).c_str(), nullptr)) << GetLastError();
  for (int level = 1; level < 5; ++level) {
    deep /= pathFromUtf8(repeat("帆", 59) + std::to_string(level));
    ASSERT_TRUE(CreateDirectoryW(longForm(deep).c_str(), nullptr)) << GetLastError();
  }
  ASSERT_GT(deep.native().size(), 300u);
  auto folder = saveFolder::open(utf8FromPath(deep));
  ASSERT_TRUE(folder.has_value()) << folder.error().text();
  for (const char* saved : {"报告.pdf", "报告 (1).pdf"}) {
    SCOPED_TRACE(saved);
    auto part = partFile::create(*folder, "a.txt");
    ASSERT_TRUE(part.has_value()) << part.error().text();
    ASSERT_TRUE(part->write(asBytes(saved)).has_value());
    ASSERT_TRUE(part->finish().has_value());
    ASSERT_TRUE(saveWithoutOverwrite(*part, "报告.pdf", folder->limit()).has_value());
    const std::string target = utf8FromPath(deep / pathFromUtf8(saved));
    EXPECT_TRUE(entryExists(target));
    auto st = statPath(target);
    ASSERT_TRUE(st.has_value()) << st.error().text();
    EXPECT_EQ(st->name, saved);
    EXPECT_EQ(readAll(target, std::string(saved).size()), saved);
  }
  EXPECT_EQ(namesInLongPath(deep), (std::vector<std::string>{"报告 (1).pdf", "报告.pdf"}));
  // The folder's own clean-up reaches no deeper than the old limit.
  std::error_code ignored;
  fs::remove_all(fs::path(longForm(top)), ignored);
}

TEST_F(fileLayer, namesDifferingOnlyInCaseCollide) {
  put("report.pdf", "old");
  EXPECT_TRUE(entryExists(at("REPORT.PDF")));
  auto folder = openFolder();
  auto part = partFile::create(folder, "a.txt");
  ASSERT_TRUE(part.has_value());
  ASSERT_TRUE(part->write(asBytes("new")).has_value());
  ASSERT_TRUE(part->finish().has_value());
  ASSERT_TRUE(saveWithoutOverwrite(*part, "Report.pdf", folder.limit()).has_value());
  EXPECT_EQ(get("report.pdf"), "old");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"Report (1).pdf", "report.pdf"}));
}

// A folder open for a batch keeps its path until the batch ends.
TEST_F(fileLayer, anOpenSaveFolderCannotBeRenamed) {
  fs::create_directory(path("inbox"));
  const std::wstring from = longForm(path("inbox")), to = longForm(path("moved"));
  {
    auto folder = saveFolder::open(at("inbox"));
    ASSERT_TRUE(folder.has_value());
    EXPECT_FALSE(MoveFileExW(from.c_str(), to.c_str(), 0));
  }
  EXPECT_TRUE(MoveFileExW(from.c_str(), to.c_str(), 0)) << GetLastError();
}

// Others may read a file while it is sent but not change it; one already open for writing
// elsewhere is not sent, and the system's own reason says why.
TEST_F(fileLayer, sourcesAreSharedForReadingOnly) {
  put("a.txt", "abc");
  {
    auto source = sourceFile::open(at("a.txt"));
    ASSERT_TRUE(source.has_value()) << source.error().text();
    EXPECT_EQ(readAll(at("a.txt"), 3), "abc");
    const HANDLE writer = openForWriting(path("a.txt"));
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  }
  const HANDLE writer = openForWriting(path("a.txt"));
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  auto refused = sourceFile::open(at("a.txt"));
  CloseHandle(writer);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), errorKind::os);
  EXPECT_EQ(refused.error().code(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(refused.error().operation(), "open");
  EXPECT_EQ(refused.error().text(), at("a.txt") + "：" + systemMessage(ERROR_SHARING_VIOLATION));
}

TEST_F(fileLayer, modificationTimeKeepsEveryTick) {
  put("t", "x");
  const std::uint64_t ticks = 133'000'000'001'234'567;  // 2022, odd in its last 100 ns digit
  const FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  const HANDLE file = openForWriting(path("t"));
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
  auto st = statPath(at("t"));
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->modified, (fileTime{13'300'000'000, 1'234'567 * 100}));
  auto source = sourceFile::open(at("t"));
  ASSERT_TRUE(source.has_value());
  auto open = source->status();
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->modified, st->modified);
}

}  // namespace
}  // namespace sail::testing

namespace sail::testing {
namespace {

// The helper process beside this test program (part_holder_windows.cpp).
std::wstring partHolder() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  return (fs::path(self).parent_path() / L"part_holder.exe").native();
}

// One end of a pipe for a child's standard stream; our end is not inherited.
struct pipeEnds {
  HANDLE ours = nullptr;
  HANDLE theirs = nullptr;
  explicit pipeEnds(bool theyRead) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) return;
    ours = theyRead ? write : read;
    theirs = theyRead ? read : write;
    SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
  }
  ~pipeEnds() {
    if (ours) CloseHandle(ours);
    if (theirs) CloseHandle(theirs);
  }
};

std::string readLine(HANDLE from) {
  std::string line;
  char c = 0;
  DWORD n = 0;
  while (ReadFile(from, &c, 1, &n, nullptr) && n == 1 && c != '\n') {
    if (c != '\r') line += c;
  }
  return line;
}

// A process killed while it writes a temporary file leaves nothing behind: the system deletes
// the file when the last handle closes, which killing the process does.
TEST_F(fileLayer, aKilledWriterLeavesNoTemporaryFile) {
  pipeEnds input(true), output(false);
  ASSERT_TRUE(input.ours && output.ours);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.theirs;
  startup.hStdOutput = output.theirs;
  PROCESS_INFORMATION child{};
  std::wstring program = partHolder();
  ASSERT_TRUE(CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &child))
      << GetLastError();
  CloseHandle(child.hThread);
  CloseHandle(std::exchange(input.theirs, nullptr));
  CloseHandle(std::exchange(output.theirs, nullptr));
  const std::string folder = utf8FromPath(dir.path()) + "\n";
  DWORD written = 0;
  WriteFile(input.ours, folder.data(), static_cast<DWORD>(folder.size()), &written, nullptr);

  const std::string name = readLine(output.ours);
  const auto seen = namesIn(dir.path());
  TerminateProcess(child.hProcess, 9);
  EXPECT_EQ(WaitForSingleObject(child.hProcess, 10'000), WAIT_OBJECT_0);
  CloseHandle(child.hProcess);

  EXPECT_TRUE(isPartName(name)) << name;
  EXPECT_EQ(seen, std::vector<std::string>{name});
  EXPECT_TRUE(eventually([&] { return namesIn(dir.path()).empty(); }));
}

}  // namespace
}  // namespace sail::testing
