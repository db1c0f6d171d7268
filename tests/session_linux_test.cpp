// Transfers on Linux when the world misbehaves: the receiving process killed in the middle of a
// file, the save folder renamed during a batch, a full disk, and sources that are not what they
// seemed.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "tests/raw_peer.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::size_t chunk = 262'144;

// A tmpfs of `size` bytes mounted on a fresh folder for one test, so that its free space is
// ours alone to measure and to run out of.
class smallDisk {
 public:
  explicit smallDisk(std::size_t size) {
    const std::string options = "size=" + std::to_string(size);
    mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~smallDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const fs::path& path() const { return dir_.path(); }
  std::uint64_t freeBytes() const {
    struct statvfs st {};
    if (::statvfs(dir_.path().c_str(), &st) != 0) return 0;
    return std::uint64_t{st.f_bfree} * st.f_frsize;
  }

 private:
  tempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

#define SKIP_WITHOUT(disk) \
  if (!(disk).mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << (disk).why()

// The receiving session runs in a child process that is killed with SIGKILL in the middle of a
// 4 MiB file: no temporary file may be left in the folder and no space may stay taken.
TEST(killedReceiver, leavesNoPartFileAndNoTakenSpace) {
  smallDisk disk(16 << 20);
  SKIP_WITHOUT(disk);
  const std::uint64_t before = disk.freeBytes();
  auto conns = socketPair();
  ASSERT_TRUE(conns.has_value());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto ui = std::make_shared<recordingUI>();
    ui->answerWith(recordingUI::reply::accept, utf8FromPath(disk.path()));
    (void)makeSession(conns->first, protocol1, ui)->run();
    ::_exit(0);
  }
  conns->first.reset();
  const connPtr peer = conns->second;
  (void)peer->SetDeadline(clock::now() + 30s);
  std::vector<std::byte> buffer(receiveBufferSize);
  ASSERT_TRUE(
      peer->Write(asBytes(frameBytes(frameFileList, listOf("big.bin", 16 * chunk)))).has_value());
  auto answer = readFrame(*peer, buffer);
  ASSERT_TRUE(answer.has_value()) << answer.error().text();
  EXPECT_EQ(answer->type, frameAnswer);
  const std::string data = pattern(chunk, 3);
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(peer->Write(asBytes(frameBytes(frameChunk, data))).has_value());
  }
  const bool halfWritten = eventually([&] { return disk.freeBytes() + 6 * chunk <= before; });
  const auto seenMidFile = namesIn(disk.path());
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(halfWritten);
  EXPECT_TRUE(seenMidFile.empty());
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(namesIn(disk.path()).empty());
  EXPECT_TRUE(eventually([&] { return disk.freeBytes() == before; }))
      << before - disk.freeBytes() << " bytes still taken";
}

// The folder is opened once per batch: renamed in the middle of a file, it keeps receiving the
// batch under its new name, and a new folder at the old path receives nothing.
TEST_F(rawPeer, saveFolderRenamedDuringABatch) {
  const fs::path original = inbox.path() / "save", moved = inbox.path() / "moved";
  fs::create_directory(original);
  start();
  ui->answerWith(recordingUI::reply::accept, utf8FromPath(original));
  put(frameFileList,
      R"([{"Name":"a.txt","Size":5},{"Name":"b.txt","Size":20},{"Name":"c.txt","Size":0}])");
  expectFrame(frameAnswer, "yes");
  put(frameChunk, "hello");
  put(frameDigest, sha256Hex("hello"));
  expectFrame(frameSaved, "");
  put(frameChunk, "0123456789");
  ASSERT_TRUE(eventually([&] { return hasWritten("b.txt", 10); }));
  fs::rename(original, moved);
  fs::create_directory(original);
  put(frameChunk, "abcdefghij");
  put(frameDigest, sha256Hex("0123456789abcdefghij"));
  expectFrame(frameSaved, "");
  put(frameDigest, sha256Hex(""));
  expectFrame(frameSaved, "");
  EXPECT_EQ(namesIn(moved), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(readFile(moved / "b.txt"), "0123456789abcdefghij");
  EXPECT_TRUE(namesIn(original).empty());
}

// A disk that fills up in the second file ends the session with the system's error; the first
// file stays whole and nothing of the second remains.
TEST_F(rawPeer, fullDiskEndsTheSessionWithTheSystemError) {
  smallDisk disk(1 << 20);
  SKIP_WITHOUT(disk);
  start();
  ui->answerWith(recordingUI::reply::accept, utf8FromPath(disk.path()));
  const std::string first = pattern(100'000, 1);
  put(frameFileList, R"([{"Name":"a.bin","Size":100000},{"Name":"b.bin","Size":2097152}])");
  expectFrame(frameAnswer, "yes");
  put(frameChunk, first);
  put(frameDigest, sha256Hex(first));
  expectFrame(frameSaved, "");
  // The session stops reading once the disk is full: writes after that are bounded.
  (void)peer->SetWriteDeadline(clock::now() + 10s);
  const std::string data = pattern(chunk, 2);
  for (int i = 0; i < 8 && ended.wait_for(0s) == std::future_status::timeout; ++i) {
    if (!peer->Write(asBytes(frameBytes(frameChunk, data)))) break;
  }
  const error e = end();
  EXPECT_TRUE(e.text().starts_with("接收 b.bin 失败：")) << e.text();
  // The cause names the file being received below the save folder, in Chinese, not the unnamed
  // file it is written to.
  EXPECT_EQ(e.text(), "接收 b.bin 失败：b.bin：磁盘空间不足。");
  EXPECT_TRUE(is(e, errorKind::os)) << e.text();
  EXPECT_EQ(e.root().code(), ENOSPC) << e.text();
  EXPECT_EQ(namesIn(disk.path()), std::vector<std::string>{"a.bin"});
  EXPECT_EQ(readFile(disk.path() / "a.bin"), first);
}

// Sources that are not what they seemed, sent in either protocol.
class oddSource : public inEitherProtocol<rawReceiver> {};
INSTANTIATE_TEST_SUITE_P(protocols, oddSource, ::testing::Values(&protocol1, &protocol2),
                         protocolName);

// A path that became a pipe since the list was built is refused without blocking on it.
TEST_P(oddSource, fileThatBecameAPipeFails) {
  start();
  const std::string path = file("changes", "1234");
  ui->onProgress = [&](const progressReport& r) {
    if (r.label != "等待对方确认") return;
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  };
  startSending({path});
  expectFrame(frameFileList, listOf("changes", 4));
  put(frameAnswer, "yes");
  expectFailure(true,
                "发送 changes 失败：源文件已变化，请重新选择。配对已结束。已保存 0 / 1 个文件。");
}

// A source that cannot be opened is named before the list goes out, and nothing is offered. A
// setting of the kernel that only takes writes stands for a file another program holds locked:
// even root cannot open it to read.
TEST_P(oddSource, aSourceThatCannotBeOpenedIsNamedBeforeTheList) {
  const std::string path = "/proc/sys/vm/drop_caches";
  std::error_code failed;
  if (!fs::is_regular_file(path, failed)) GTEST_SKIP() << "no " << path;
  if (const int fd = ::open(path.c_str(), O_RDONLY); fd >= 0) {
    ::close(fd);
    GTEST_SKIP() << path << " can be read here";
  }
  start();
  const auto o = s->send({file("a.txt", "a"), path});
  EXPECT_FALSE(o.mustReset);
  ASSERT_TRUE(o.failure.has_value());
  EXPECT_EQ(o.failure->text(), "无法读取 drop_caches：没有访问权限。");
  EXPECT_TRUE(ui->reports().empty());
  s->close();
  EXPECT_FALSE(next().has_value()) << "a list was written";
}

// Sources whose size is not what they hold: no digest goes out, so nothing can be kept as
// verified. /proc reports 0 bytes for files full of text; a file cut short while it is read.
TEST_P(oddSource, sourceThatDoesNotEndAtItsSizeFailsWithoutDigest) {
  const struct {
    const char* what;
    std::string
        path;  // empty: a 300,000-byte file of our own, cut to 100 bytes when sending starts
    std::string name;
    std::int64_t size;
    const char* cause;
  } cases[] = {
      {"longer than reported", "/proc/self/status", "status", 0,
       "源文件已变化，请重新选择。配对已结束。已保存 0 / 1 个文件。"},
      {"shorter than reported", "", "shrinks", 300'000, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui = std::make_shared<recordingUI>();
    start();
    const std::string path = c.path.empty() ? file(c.name, pattern(300'000, 4)) : c.path;
    if (c.path.empty()) {
      ui->onProgress = [&](const progressReport& r) {
        if (r.label == "发送" && r.done == 0) fs::resize_file(path, 100);
      };
    }
    startSending({path});
    expectFrame(frameFileList, listOf(c.name, c.size));
    put(frameAnswer, "yes");
    const auto o = outcome();
    EXPECT_TRUE(o.mustReset);
    ASSERT_TRUE(o.failure.has_value());
    const std::string lead = "发送 " + c.name + " 失败：";
    if (c.cause) {
      EXPECT_EQ(o.failure->text(), lead + c.cause);
    } else {
      EXPECT_TRUE(o.failure->text().starts_with(lead)) << o.failure->text();
      EXPECT_TRUE(is(*o.failure, errorKind::unexpectedEof)) << o.failure->text();
    }
    s->close();
    EXPECT_FALSE(next().has_value()) << "a chunk or digest was written";
  }
}

// What the sender chose is what goes, or the user is told: links and special files inside a
// chosen folder are left out and counted in the notice at the end; two chosen folders of one
// name go as two top-level folders, the second numbered as the receiver numbers names.
TEST_F(rawReceiver, theSenderSaysWhatItLeftOutAndKeepsTwoFoldersOfOneNameApart) {
  const fs::path first = outbox.path() / "one" / pathFromUtf8("照片");
  const fs::path second = outbox.path() / "two" / pathFromUtf8("照片");
  fs::create_directories(first);
  fs::create_directories(second);
  writeFile(first / "a", "a");
  writeFile(second / "b", "b");
  fs::create_symlink(first / "a", first / "link");
  fs::create_directory_symlink(second, second / "loop");
  ASSERT_EQ(::mkfifo((second / "pipe").c_str(), 0600), 0);
  start({}, protocol2);
  startSending({utf8FromPath(first), utf8FromPath(second)});
  expectFrame(frameFileList, R"([{"Name":"照片/","Size":0},{"Name":"照片/a","Size":1},)"
                             R"({"Name":"照片 (1)/","Size":0},{"Name":"照片 (1)/b","Size":1}])");
  put(frameAnswer, "yes");
  EXPECT_EQ(readOneFile().second, sha256Hex("a"));
  EXPECT_EQ(readOneFile().second, sha256Hex("b"));
  put(frameSaved, "");
  put(frameSaved, "");
  const auto o = outcome();
  EXPECT_FALSE(o.failure.has_value()) << o.failure->text();
  EXPECT_EQ(ui->completions(),
            std::vector<std::string>{"发送完成 · 2 个文件已通过 SHA-256 校验 · 已跳过文件夹中的 "
                                     "2 个链接和 1 个特殊文件（管道、设备或套接字）"});
}

}  // namespace
}  // namespace sail::testing
