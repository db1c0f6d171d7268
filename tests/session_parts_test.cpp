// The pieces under the session: frame headers, digest text, progress throttling and closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

#include "net/socket_stream.h"
#include "session/checksum.h"
#include "session/frames.h"
#include "session/progress.h"
#include "session/session.h"
#include "tests/session_support.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

// The four length bytes of 0x01020304 all differ, so a swapped or little-endian order would show.
// The second length, 524,288, is 0x00080000, which must come out as 0, 8, 0, 0 with its leading
// zero byte kept.
TEST(frames, headerIsTypeThenBigEndianLength) {
  const auto h = makeFrameHeader(frameChunk, 0x01020304);
  EXPECT_EQ(h, (frameHeader{std::byte{3}, std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}}));
  const auto big = makeFrameHeader(frameFileList, 524'288);
  EXPECT_EQ(big,
            (frameHeader{std::byte{1}, std::byte{0}, std::byte{8}, std::byte{0}, std::byte{0}}));
}

TEST(frames, emptyPayloadPassesForEveryType) {
  auto conns = socketPair();
  ASSERT_TRUE(conns.has_value());
  auto& [writer, reader] = *conns;
  std::vector<std::byte> buffer(16);
  // Runs through each value a type byte can hold, named or not, so framing must pass unknown types
  // on unchanged. Write and read share one thread, which works because a frame without payload is
  // only a header and fits in the socket's buffer.
  for (int type = 0; type < 256; ++type) {
    ASSERT_TRUE(writeFrame(*writer, static_cast<frameType>(type), {}).has_value());
    auto f = readFrame(*reader, buffer);
    ASSERT_TRUE(f.has_value()) << f.error().text();
    EXPECT_EQ(f->type, type);
    EXPECT_TRUE(f->payload.empty());
  }
}

// A run of chunks written at once arrives as the frames one write per chunk would make.
TEST(frames, chunksWrittenTogetherAreWholeChunkFrames) {
  // The sizes sit around the frame boundary: maxChunkSize + 1 must give one full frame and then a
  // frame of a single byte.
  for (const std::size_t size : {std::size_t{1}, maxChunkSize, maxChunkSize + 1, sendBufferSize}) {
    auto conns = socketPair();
    ASSERT_TRUE(conns.has_value());
    auto& [writer, reader] = *conns;
    std::vector<std::byte> data(size);
    // i * 7 alone repeats every 256 bytes; i / 4099 shifts the pattern as it goes on, so chunks
    // that arrive swapped or twice don't compare equal.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::byte>(i * 7 + i / 4099);
    // Writing needs its own thread, since a large run can fill the socket's buffer and block until
    // the loop below reads. The future is declared after data, so on an early return its
    // destructor waits for the writer while data still exists.
    auto writing =
        std::async(std::launch::async, [&, writer = writer] { return writeChunks(*writer, data); });
    std::vector<std::byte> buffer(receiveBufferSize);
    std::vector<std::byte> arrived;
    while (arrived.size() < size) {
      auto f = readFrame(*reader, buffer);
      ASSERT_TRUE(f.has_value()) << f.error().text();
      EXPECT_EQ(f->type, frameChunk);
      EXPECT_EQ(f->payload.size(), std::min(maxChunkSize, size - arrived.size())) << size;
      arrived.insert(arrived.end(), f->payload.begin(), f->payload.end());
    }
    ASSERT_TRUE(writing.get().has_value());
    EXPECT_TRUE(arrived == data) << size;
  }
}

// The first digest is that of "abc", fed in two pieces to show that the split has no effect; the
// second is that of no input at all.
TEST(checksum, lowerCaseHexOfTheWholeContent) {
  auto state = sha256::make();
  ASSERT_TRUE(state.has_value());
  state->add(asBytes("a"));
  state->add(asBytes("bc"));
  EXPECT_EQ(checksum(*state), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  auto empty = sha256::make();
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(checksum(*empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

class progressThrottle : public ::testing::Test {
 protected:
  std::vector<std::int64_t> delivered() const {
    std::vector<std::int64_t> done;
    for (const auto& r : ui.reports()) done.push_back(r.done);
    return done;
  }
  recordingUI ui;
  // Tests pass offsets from this one reading as the current time, so intervals are exact and
  // nothing sleeps.
  const timePoint start = clock::now();
  // Carried from call to call within a test as the throttle's memory; empty until a report has
  // started the interval.
  std::optional<timePoint> last;
};

// The 40 chunks end at 80 ms, within a single 135 ms interval, so the middle ones are dropped. The
// report at 0 doesn't start the interval, or the first chunk at 2 ms would be lost, and the final
// one at 10,485,760 bytes goes out regardless of it.
TEST_F(progressThrottle, fastFileReportsStartFirstChunkAndEnd) {
  const fileInfo file{"big", 10 * 1024 * 1024};
  progress(ui, "发送", file, 0, last, start, start);
  for (std::int64_t chunk = 1; chunk <= 40; ++chunk) {
    progress(ui, "发送", file, chunk * 262'144, last, start, start + chunk * 2ms);
  }
  EXPECT_EQ(delivered(), (std::vector<std::int64_t>{0, 262'144, 10'485'760}));
  for (const auto& r : ui.reports()) {
    EXPECT_EQ(r.start, start);
    EXPECT_EQ(r.file, file);
    EXPECT_EQ(r.label, "发送");
  }
}

// Start and end coincide at zero bytes, yet only one report may go out, and it leaves the interval
// unstarted.
TEST_F(progressThrottle, emptyFileReportsOnceAtZero) {
  progress(ui, "接收", {"empty", 0}, 0, last, start, start);
  EXPECT_EQ(delivered(), std::vector<std::int64_t>{0});
  EXPECT_FALSE(last.has_value());
}

// Time counts from the last delivered report, not the last call: 20 comes 1 ns too early and is
// dropped, yet 30 passes at exactly 135 ms. 40 is only 65 ms after that, and 50 is again 135 ms
// after 30. No value is 0 or the full 100, so the interval alone decides.
TEST_F(progressThrottle, reportsBetweenAreAtLeast135msApart) {
  const fileInfo file{"f", 100};
  progress(ui, "接收", file, 10, last, start, start);
  progress(ui, "接收", file, 20, last, start, start + 134'999'999ns);
  progress(ui, "接收", file, 30, last, start, start + 135ms);
  progress(ui, "接收", file, 40, last, start, start + 200ms);
  progress(ui, "接收", file, 50, last, start, start + 270ms);
  EXPECT_EQ(delivered(), (std::vector<std::int64_t>{10, 30, 50}));
}

// --- closing ------------------------------------------------------------------------------------

// Counts the Close calls that reach the connection.
class countingConn final : public connection {
 public:
  explicit countingConn(connPtr inner) : inner_(std::move(inner)) {}
  result<std::size_t> Read(std::span<std::byte> b) override { return inner_->Read(b); }
  status Write(std::span<const std::byte> d) override { return inner_->Write(d); }
  status Close() override {
    // Counted before forwarding, so a Close that fails is counted too.
    ++closes;
    return inner_->Close();
  }
  endpoint LocalAddr() const override { return inner_->LocalAddr(); }
  endpoint RemoteAddr() const override { return inner_->RemoteAddr(); }
  status SetReadDeadline(timePoint t) override { return inner_->SetReadDeadline(t); }
  status SetWriteDeadline(timePoint t) override { return inner_->SetWriteDeadline(t); }
  std::atomic<int> closes{0};

 private:
  connPtr inner_;
};

TEST(sessionClose, firesDoneAndClosesOnce) {
  auto conns = socketPair();
  ASSERT_TRUE(conns.has_value());
  auto counted = std::make_shared<countingConn>(conns->first);
  auto s = makeSession(counted, protocol1, std::make_shared<recordingUI>());
  EXPECT_FALSE(s->done().fired());
  s->close();
  s->close();
  EXPECT_TRUE(s->done().fired());
  // Checked before run() is called, so the count covers the two close() calls alone.
  EXPECT_EQ(counted->closes, 1);
  // Running a session that is already closed must return the closed error instead of waiting for
  // the peer, whose end is still open and silent.
  const error e = s->run();
  EXPECT_TRUE(is(e, errorKind::closed)) << e.text();
}

}  // namespace
}  // namespace sail::testing
