// A session on one end of a socket pair, and the peer's end driven by hand: frames written and
// read one by one.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "net/socket_stream.h"
#include "session/frames.h"
#include "session/session.h"
#include "tests/session_support.h"
#include "tests/support.h"

namespace sail::testing {

inline std::string frameBytes(frameType type, const std::string& payload) {
  const auto header = makeFrameHeader(type, static_cast<std::uint32_t>(payload.size()));
  return std::string(reinterpret_cast<const char*>(header.data()), header.size()) + payload;
}

inline std::string headerOnly(frameType type, std::uint32_t length) {
  const auto header = makeFrameHeader(type, length);
  return {reinterpret_cast<const char*>(header.data()), header.size()};
}

inline std::string listOf(const std::string& name, std::int64_t size) {
  return R"([{"Name":")" + name + R"(","Size":)" + std::to_string(size) + "}]";
}

inline std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

struct seenFrame {
  frameType type = 0;
  std::string payload;
};

class rawPeer : public ::testing::Test {
 protected:
  // A fresh session speaking `spoken`; the one before, if any, is closed and its loop joined.
  void start(sessionLimits limits = {}) { start(limits, *spoken); }
  void start(sessionLimits limits, const protocol& speaking) {
    if (s) s->close();
    if (ended.valid()) (void)ended.get();
    auto conns = socketPair();
    ASSERT_TRUE(conns.has_value());
    peer = conns->second;
    s = makeSession(conns->first, speaking, ui, limits);
    ui->sessionDone = &s->done();
    ended = std::async(std::launch::async, [s = s] { return s->run(); });
  }
  void TearDown() override {
    if (s) s->close();
  }

  const protocol* spoken = &protocol1;  // what `start` makes the session speak

  void put(const std::string& bytes) { ASSERT_TRUE(peer->Write(asBytes(bytes)).has_value()); }
  void put(frameType type, const std::string& payload) { put(frameBytes(type, payload)); }

  // The next frame the session wrote; an error once it wrote nothing more.
  result<seenFrame> next() {
    (void)peer->SetReadDeadline(clock::now() + std::chrono::seconds(10));
    auto f = readFrame(*peer, buffer);
    if (!f) return fail(f.error());
    return seenFrame{f->type,
                     {reinterpret_cast<const char*>(f->payload.data()), f->payload.size()}};
  }
  void expectFrame(frameType type, const std::string& payload) {
    auto f = next();
    ASSERT_TRUE(f.has_value()) << f.error().text();
    EXPECT_EQ(f->type, type);
    EXPECT_EQ(f->payload, payload);
  }
  // The error that ended the session's loop.
  error end() {
    if (ended.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
      return error::plain("still running");
    return ended.get();
  }
  // Ends with `text` (and `kind` when given), having written nothing more.
  void expectEnd(const std::string& text, std::optional<errorKind> kind = std::nullopt) {
    const error e = end();
    EXPECT_EQ(e.text(), text);
    if (kind) {
      EXPECT_EQ(e.kind(), *kind);
    }
    auto more = next();
    ASSERT_FALSE(more.has_value()) << "unexpected frame " << int(more->type);
    EXPECT_TRUE(is(more.error(), errorKind::eof)) << more.error().text();
  }
  std::vector<std::string> partFiles() const {
    std::vector<std::string> parts;
    for (const auto& name : namesIn(inbox.path())) {
      if (name.starts_with(".sail-courier-")) parts.push_back(name);
    }
    return parts;
  }
  // Whether the session has reported `bytes` of `name` received.
  bool hasWritten(const std::string& name, std::int64_t bytes) const {
    for (const auto& r : ui->reports()) {
      if (r.file.Name == name && r.done == bytes) return true;
    }
    return false;
  }
  void acceptInto() { ui->answerWith(recordingUI::reply::accept, utf8FromPath(inbox.path())); }

  tempDir inbox;
  tempDir outbox;
  std::shared_ptr<recordingUI> ui = std::make_shared<recordingUI>();
  std::shared_ptr<session> s;
  connPtr peer;
  std::future<error> ended;
  std::vector<std::byte> buffer = std::vector<std::byte>(receiveBufferSize);
};

// The same, with the session sending to the hand-driven peer.
class rawReceiver : public rawPeer {
 protected:
  std::string file(const std::string& name, const std::string& content) {
    writeFile(outbox.path() / pathFromUtf8(name), content);
    return utf8FromPath(outbox.path() / pathFromUtf8(name));
  }
  void startSending(std::vector<std::string> paths) {
    sent = std::async(std::launch::async, [s = s, paths] { return s->send(paths); });
  }
  sendOutcome outcome() {
    if (sent.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      return {.kind = batchEnd::failed, .failure = error::plain("send still running")};
    }
    return sent.get();
  }
  // The send's failure, after checking what the user reads of it.
  std::optional<error> expectFailure(bool mustReset, const std::string& text) {
    auto o = outcome();
    EXPECT_EQ(o.mustReset, mustReset);
    EXPECT_TRUE(o.failure.has_value());
    if (o.failure) {
      EXPECT_EQ(o.failure->text(), text);
    }
    return o.failure;
  }
  // Reads every frame of one file up to its digest; the chunk sizes and the digest text.
  std::pair<std::vector<std::size_t>, std::string> readOneFile() {
    std::vector<std::size_t> chunks;
    for (;;) {
      auto f = next();
      if (!f) return {chunks, "error: " + f.error().text()};
      if (f->type == frameDigest) return {chunks, f->payload};
      EXPECT_EQ(f->type, frameChunk);
      chunks.push_back(f->payload.size());
    }
  }

  std::future<sendOutcome> sent;
};

// A test suite over both protocols: `spoken` is the parameter.
template <class fixture>
class inEitherProtocol : public fixture, public ::testing::WithParamInterface<const protocol*> {
 protected:
  void SetUp() override { this->spoken = GetParam(); }
};

inline std::string protocolName(const ::testing::TestParamInfo<const protocol*>& p) {
  return p.param == &protocol1 ? "protocol1" : "protocol2";
}

}  // namespace sail::testing
