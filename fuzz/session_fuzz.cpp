// The receiving side of a session fed a scripted byte stream: the frame reader, the message loop
// and the receiving of a batch into a fresh folder, where the user accepts every list.
//
// Input: one byte whose high bit chooses protocol 2 (relative paths, folders, larger lists) and
// whose low bits set the largest read the connection serves (1 byte to 64 KiB), then the
// stream. A digest frame whose payload is "=" is replaced by the right digest of the chunks since
// the previous list or digest, so that inputs reach the saving of files.
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "fuzz/require.h"
#include "session/frames.h"
#include "session/session.h"

namespace {

using namespace sail;
namespace fs = std::filesystem;

std::string hexDigest(const std::string& content) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest);
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char b : digest) {
    text.push_back(hex[b >> 4]);
    text.push_back(hex[b & 0xF]);
  }
  return text;
}

std::string headerBytes(frameType type, std::size_t length) {
  const auto header = makeFrameHeader(type, static_cast<std::uint32_t>(length));
  return {reinterpret_cast<const char*>(header.data()), header.size()};
}

// Fills in the digests asked for with "="; from the first incomplete frame on, copies as is.
std::string withDigests(std::string_view in) {
  std::string out;
  std::string content;
  while (in.size() >= frameHeaderSize) {
    const auto type = static_cast<frameType>(in[0]);
    std::uint32_t length = 0;
    for (std::size_t i = 1; i < frameHeaderSize; ++i) {
      length = length << 8 | static_cast<unsigned char>(in[i]);
    }
    if (length > in.size() - frameHeaderSize) break;
    std::string payload(in.substr(frameHeaderSize, length));
    in.remove_prefix(frameHeaderSize + length);
    if (type == frameFileList) content.clear();
    if (type == frameChunk) content += payload;
    if (type == frameDigest) {
      if (payload == "=") payload = hexDigest(content);
      content.clear();
    }
    out += headerBytes(type, payload.size()) + payload;
  }
  return out.append(in);
}

// Serves the script in reads of at most `step` bytes, then the end of stream; writes vanish.
class scriptedConn final : public connection {
 public:
  scriptedConn(std::string script, std::size_t step) : script_(std::move(script)), step_(step) {}

  result<std::size_t> Read(std::span<std::byte> buffer) override {
    if (closed_) return fail(closedError());
    if (at_ == script_.size()) return fail(eofError());
    const std::size_t n = std::min({buffer.size(), step_, script_.size() - at_});
    std::memcpy(buffer.data(), script_.data() + at_, n);
    at_ += n;
    return n;
  }
  status Write(std::span<const std::byte>) override {
    if (closed_) return fail(closedError());
    return {};
  }
  status Close() override {
    if (closed_.exchange(true)) return fail(closedError());
    return {};
  }
  endpoint LocalAddr() const override { return {}; }
  endpoint RemoteAddr() const override { return {}; }
  status SetReadDeadline(timePoint) override { return {}; }
  status SetWriteDeadline(timePoint) override { return {}; }

 private:
  const std::string script_;
  const std::size_t step_;
  std::size_t at_ = 0;
  std::atomic<bool> closed_{false};
};

class acceptingUI final : public transferUI {
 public:
  explicit acceptingUI(std::string folder) : folder_(std::move(folder)) {}
  receiveAnswer receive(const std::vector<fileInfo>&) override { return {true, folder_}; }
  void progress(const std::string&, const fileInfo&, std::int64_t, timePoint) override {}
  void complete(batchEnd, const std::string&) override {}

 private:
  const std::string folder_;
};

// A new empty folder of this process under the system's temporary directory.
fs::path freshFolder() {
  static const std::string stem = "sail-courier-fuzz-" + std::to_string(std::random_device{}());
  static std::uint64_t next = 0;
  fs::path folder = fs::temp_directory_path() / (stem + "-" + std::to_string(next++));
  fs::create_directory(folder);
  return folder;
}

// What is left in the folder after the session ended: saved files only, and in protocol 2 the
// folders that hold them; never a link, so nothing can lead outside it.
void checkFolder(const fs::path& folder, const protocol& spoken) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    fuzzing::require(!entry.is_symlink(), "the folder holds no links");
    fuzzing::require(entry.is_regular_file() || (spoken.allowsFolders() && entry.is_directory()),
                     "the folder holds regular files only (and folders in protocol 2)");
    fuzzing::require(!name.starts_with(".sail-courier-"), "no temporary file outlives a batch");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const protocol& spoken = (data[0] & 0x80) != 0 ? protocol2 : protocol1;
  const std::size_t step = std::size_t{1} << ((data[0] & 0x7F) % 17);
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  const fs::path folder = freshFolder();
  {
    auto conn = std::make_shared<scriptedConn>(withDigests(stream), step);
    auto s = makeSession(conn, spoken, std::make_shared<acceptingUI>(folder.string()));
    const error ended = s->run();
    fuzzing::require(!ended.text().empty(), "the session says why it ended");
  }
  checkFolder(folder, spoken);
  fs::remove_all(folder);
  return 0;
}
