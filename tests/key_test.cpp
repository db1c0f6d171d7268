/*
 * Checks the text form of a pairing key in both directions: code() writes an invitation as a
 * four-character prefix and base64url text, and parseCode() and readKey() read it back. Valid
 * records come from sample() and bluetooth(), while body() and key() put text together by hand so
 * that it can also break the rules. readKey() tells which fault was found and where; parseCode()
 * answers the malformed keys here with one fixed error. The expected lengths and positions follow
 * from the byte layout, so a change to the layout moves numbers in several tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pairing/base64url.h"
#include "pairing/invitation.h"

namespace sail::testing {
namespace {

using bytes = std::vector<std::uint8_t>;
// Compared as a whole with the text of parseCode's error, so a change of wording there has to be
// made here too.
const std::string formatError = "配对密钥格式有误，请粘贴完整密钥。";

std::string encodeText(std::string_view text) {
  return base64url::encode(bytes(text.begin(), text.end()));
}

TEST(base64url, encodesTheUrlAlphabetWithoutPadding) {
  EXPECT_EQ(encodeText(""), "");
  EXPECT_EQ(encodeText("f"), "Zg");
  EXPECT_EQ(encodeText("fo"), "Zm8");
  EXPECT_EQ(encodeText("foo"), "Zm9v");
  EXPECT_EQ(encodeText("foobar"), "Zm9vYmFy");
  // These bytes split into the six-bit values 62, 63, 62, 63, the two places where the URL
  // alphabet differs from the standard one.
  EXPECT_EQ(base64url::encode(bytes{0xFB, 0xFF, 0xBF}), "-_-_");
  EXPECT_EQ(base64url::decode("-_-_"), (bytes{0xFB, 0xFF, 0xBF}));
  EXPECT_EQ(base64url::decode("Zm9vYmE"), (bytes{'f', 'o', 'o', 'b', 'a'}));
  // Line breaks are skipped wherever they stand, even inside a group. Spaces and tabs are not, as
  // the next test shows.
  EXPECT_EQ(base64url::decode("Zm\r\n9v\nYg\r"), (bytes{'f', 'o', 'o', 'b'}));
}

TEST(base64url, refusesEverythingButTheCanonicalForm) {
  // "Zh" and "Zm9" have possible lengths but leave unused low bits set: "Zg" and "Zm8" are the
  // only spellings of those bytes. "Zm9vY" and "Z" end in a single character, whose six bits
  // cannot hold a byte.
  for (const char* text : {"Zg==", "Zm8=", "Zm9vY", "Z", "Zh", "Zm9", "+/8A", "Zm 9v", "Zm\t9v"}) {
    EXPECT_FALSE(base64url::decode(text).has_value()) << text;
  }
}

// A record whose pin and secret are recognisable byte runs.
invitation sample(connectionMode mode, std::vector<ipv4> ips, std::uint16_t port = 50123) {
  invitation inv;
  inv.mode = mode;
  inv.ips = std::move(ips);
  inv.port = port;
  // The pin runs from 0x01 to 0x20 and the secret from 0xA0 to 0xB7, so a swapped or shifted field
  // shows up in a comparison.
  for (std::size_t i = 0; i < inv.pin.size(); ++i) inv.pin[i] = static_cast<std::uint8_t>(i + 1);
  for (std::size_t i = 0; i < inv.secret.size(); ++i) {
    inv.secret[i] = static_cast<std::uint8_t>(0xA0 + i);
  }
  return inv;
}

// The channel travels in the port field; the address list stays empty because the radio number
// takes its place in the key.
invitation bluetooth(std::uint64_t radio, std::uint16_t channel) {
  invitation inv = sample(connectionMode::modeBluetooth, {}, channel);
  inv.radio = radio;
  return inv;
}

std::vector<ipv4> privateAddresses(int n) {
  std::vector<ipv4> out;
  for (int i = 0; i < n; ++i) out.emplace_back(10, 0, 0, static_cast<std::uint8_t>(i + 1));
  return out;
}

// Key body built by hand: port, 32-byte pin, 24-byte secret, then `tail`.
bytes body(std::uint16_t port, const bytes& tail) {
  bytes b{static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port)};
  // 2 + 32 + 24 = 58: the resize keeps the two port bytes, high byte first, and fills pin and
  // secret with 0x5A.
  b.resize(58, 0x5A);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// Checks nothing, so a body with a forbidden port, address or length still becomes well-formed
// base64url text.
std::string key(std::string_view prefix, const bytes& b) {
  return std::string(prefix) + base64url::encode(b);
}

bytes repeat(const bytes& group, int times) {
  bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), group.begin(), group.end());
  return out;
}

TEST(pairingKey, roundTripsEveryMode) {
  const invitation cases[] = {
      sample(connectionMode::modeLAN,
             {ipv4{192, 168, 1, 20}, ipv4{10, 0, 0, 5}, ipv4{169, 254, 3, 4}, ipv4{127, 0, 0, 1}}),
      sample(connectionMode::modeLAN, privateAddresses(24)),
      sample(connectionMode::modeEthernet, {ipv4{169, 254, 10, 20}}, 1),
      bluetooth(0x0000'AABB'CCDD'EEFFull, 30),
      bluetooth(1, 1),
  };
  // The cases include the ends of the ranges: 24 addresses, port 1, and channels 1 and 30.
  for (const invitation& inv : cases) {
    const auto parsed = parseCode(code(inv));
    ASSERT_TRUE(parsed.has_value()) << code(inv);
    EXPECT_EQ(*parsed, inv) << code(inv);
  }
}

// A hotspot key is written with the LAN prefix, so the text no longer says which of the two modes
// it came from. The expected record is switched to LAN before the comparison.
TEST(pairingKey, hotspotKeysComeBackAsLan) {
  invitation inv = sample(connectionMode::modeHotspot, {ipv4{192, 168, 43, 7}});
  const std::string text = code(inv);
  EXPECT_TRUE(text.starts_with("SL1.")) << text;
  const auto parsed = parseCode(text);
  ASSERT_TRUE(parsed.has_value());
  inv.mode = connectionMode::modeLAN;
  EXPECT_EQ(*parsed, inv);
}

TEST(pairingKey, writesTheDocumentedLayout) {
  const invitation inv =
      sample(connectionMode::modeLAN, {ipv4{192, 168, 1, 20}, ipv4{10, 0, 0, 5}});
  const std::string text = code(inv);
  // Two addresses make 58 + 8 = 66 bytes, which are 88 characters, and the prefix adds 4.
  ASSERT_EQ(text.size(), 92u);
  ASSERT_EQ(text.substr(0, 4), "SL1.");
  const auto b = base64url::decode(text.substr(4));
  ASSERT_TRUE(b.has_value());
  // Port 50123 is 0xC3CB, written high byte first.
  bytes expected{0xC3, 0xCB};
  expected.insert(expected.end(), inv.pin.begin(), inv.pin.end());
  expected.insert(expected.end(), inv.secret.begin(), inv.secret.end());
  expected.insert(expected.end(), {0xC0, 0xA8, 0x01, 0x14, 0x0A, 0x00, 0x00, 0x05});
  EXPECT_EQ(*b, expected);

  const auto radio = base64url::decode(code(bluetooth(0x0000'0102'0304'0506ull, 7)).substr(4));
  ASSERT_TRUE(radio.has_value());
  // The radio number fills eight bytes after the fixed 58, high byte first, so its two upper bytes
  // are zero here.
  EXPECT_EQ(bytes(radio->begin() + 58, radio->end()),
            (bytes{0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
}

TEST(pairingKey, textLengthsOfEachShape) {
  // Eight bytes of radio number take the same room as two addresses. One address gives 62 bytes,
  // 83 characters and 87 with the prefix; 24 addresses give 154 bytes, 206 characters and 210.
  EXPECT_EQ(code(bluetooth(0x1234, 5)).size(), 92u);
  EXPECT_EQ(code(sample(connectionMode::modeEthernet, {ipv4{192, 168, 0, 5}})).size(), 87u);
  EXPECT_EQ(code(sample(connectionMode::modeLAN, privateAddresses(24))).size(), 210u);
  EXPECT_TRUE(
      code(sample(connectionMode::modeEthernet, {ipv4{192, 168, 0, 5}})).starts_with("SE1."));
  EXPECT_TRUE(code(bluetooth(0x1234, 5)).starts_with("SB1."));
}

TEST(pairingKey, acceptsWhatPeoplePaste) {
  const invitation inv =
      sample(connectionMode::modeLAN, {ipv4{192, 168, 1, 20}, ipv4{10, 0, 0, 5}});
  const std::string text = code(inv);
  const std::string withBreak = text.substr(0, 40) + "\r\n" + text.substr(40);
  // White space may surround the key or split it anywhere, including the Unicode kinds: an
  // ideographic space, a no-break space and a line separator.
  const std::string cases[] = {
      "  " + text + " \r\n",
      "\t" + text + "\n",
      "\u3000" + text + "\u00A0\u2028",
      withBreak,
      text.substr(0, 20) + " " + text.substr(20),
      text.substr(0, 30) + "\n" + text.substr(30, 30) + "\n" + text.substr(60),
  };
  for (const std::string& pasted : cases) {
    const auto parsed = parseCode(pasted);
    ASSERT_TRUE(parsed.has_value()) << pasted;
    EXPECT_EQ(*parsed, inv);
  }
}

TEST(pairingKey, lengthBoundComesBeforeDecoding) {
  // The bound counts the key's characters, not the white space between them: a 24-address key
  // written in groups of four is longer than 216 bytes and parses, while 216 characters of the
  // alphabet that would decode to a whole body are refused unread.
  const std::string text = code(sample(connectionMode::modeLAN, privateAddresses(24)));
  std::string grouped;
  // 210 characters make 53 groups, the last of two, so the spaces bring the text to 263 bytes.
  for (std::size_t at = 0; at < text.size(); at += 4) grouped += text.substr(at, 4) + " ";
  ASSERT_GT(grouped.size(), 216u);
  EXPECT_TRUE(parseCode(grouped).has_value());
  const std::string longer = text + "AAAAAAAA";
  // Makes sure the text is refused for its length and not for its encoding.
  ASSERT_TRUE(base64url::decode(longer.substr(4)).has_value());
  const auto parsed = readKey(longer);
  ASSERT_FALSE(parsed.has_value());
  // 218 characters are 8 more than the 210 of the longest key.
  EXPECT_EQ(parsed.error(), (keyProblem{.kind = keyFault::tooLong, .count = 8}));
}

// `why` only labels the case in a failure message.
struct badKey {
  const char* why;
  std::string text;
};

std::vector<badKey> badKeys() {
  const bytes lan = body(50123, {192, 168, 1, 20});
  const std::string good = key("SE1.", lan);  // 83 characters, last group of three
  // The last character carries two unused low bits; set one of them.
  const std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string dirtyBits = good;
  // A proper last character of a three-character group has an index divisible by 4, so setting the
  // lowest bit always changes it. Here the key ends in "Q", index 16, which becomes "R", index 17.
  dirtyBits.back() = alphabet[alphabet.find(good.back()) | 1];
  // The list goes from faults in the spelling to keys that decode well but hold refused content.
  // "Single trailing character" adds one to 88 full characters, "channel 31" is one past the
  // highest, and "radio upper bits" sets bit 48, just above the 48 a radio number may use.
  return {
      {"empty", ""},
      {"only white space", " \r\n\t "},
      {"fewer than 4 bytes", "  SL1 "},
      {"prefix alone", "SL1."},
      {"lower-case prefix", key("sl1.", lan)},
      {"unknown prefix", key("SX1.", lan)},
      {"missing prefix", base64url::encode(lan)},
      {"padding", good + "="},
      {"padding of a full group", key("SL1.", body(1, {10, 0, 0, 1})) + "=="},
      {"unused bits set", dirtyBits},
      {"single trailing character", key("SL1.", body(1, {10, 0, 0, 1, 10, 0, 0, 2})) + "A"},
      {"standard alphabet", "SL1." + std::string(good.substr(4, 10)) + "+/" + good.substr(16)},
      {"no address", key("SL1.", body(1, {}))},
      {"not a whole address", key("SL1.", body(1, {10, 0, 0, 1, 10}))},
      {"25 addresses", key("SL1.", body(1, repeat({10, 1, 2, 3}, 25)))},
      {"port 0 network", key("SL1.", body(0, {10, 0, 0, 1}))},
      {"port 0 ethernet", key("SE1.", body(0, {10, 0, 0, 1}))},
      {"port 0 bluetooth", key("SB1.", body(0, {0, 0, 0, 0, 0, 0, 0, 1}))},
      {"ethernet with two addresses", key("SE1.", body(1, {10, 0, 0, 1, 10, 0, 0, 2}))},
      {"bluetooth of 62 bytes", key("SB1.", body(1, {0, 0, 0, 1}))},
      {"bluetooth of 70 bytes", key("SB1.", body(1, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}))},
      {"channel 31", key("SB1.", body(31, {0, 0, 0, 0, 0, 0, 0, 1}))},
      {"radio 0", key("SB1.", body(1, {0, 0, 0, 0, 0, 0, 0, 0}))},
      {"radio upper bits", key("SB1.", body(1, {0, 1, 0, 0, 0, 0, 0, 1}))},
      {"public address last", key("SL1.", body(1, {192, 168, 1, 2, 8, 8, 8, 8}))},
      {"public address first", key("SL1.", body(1, {8, 8, 8, 8, 192, 168, 1, 2}))},
      {"shared address space", key("SE1.", body(1, {100, 64, 0, 1}))},
      {"broadcast", key("SL1.", body(1, {255, 255, 255, 255}))},
  };
}

TEST(pairingKey, refusesMalformedKeysWithTheOneMessage) {
  for (const badKey& k : badKeys()) {
    const auto parsed = parseCode(k.text);
    ASSERT_FALSE(parsed.has_value()) << k.why << ": " << k.text;
    EXPECT_EQ(parsed.error().text(), formatError) << k.why;
  }
}

TEST(pairingKey, acceptsTheEdgesOfEachRule) {
  EXPECT_TRUE(parseCode(key("SB1.", body(30, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))));
  EXPECT_TRUE(parseCode(key("SL1.", body(65535, {169, 254, 0, 1, 127, 0, 0, 1}))));
  EXPECT_TRUE(parseCode(key("SL1.", body(1, repeat({172, 31, 255, 255}, 24)))));
  // The bottom of that range counts as a private address too. A key without a radio number must
  // leave `radio` at zero.
  const auto ethernet = parseCode(key("SE1.", body(1, {172, 16, 0, 0})));
  ASSERT_TRUE(ethernet.has_value());
  EXPECT_EQ(ethernet->ips, (std::vector<ipv4>{ipv4{172, 16, 0, 0}}));
  EXPECT_EQ(ethernet->radio, 0u);
}

// A key as people type it: in groups of four, over several lines, with a slip here and there.
struct typedKey {
  // `problem` is what readKey() must report, compared field by field, so fields a case does not
  // name are expected at their defaults.
  const char* why;
  std::string text;
  std::optional<keyProblem> problem;  // nullopt: the key reads
};

// Puts `between` only between groups, never after the last one.
std::string groupsOfFour(std::string_view key, std::string_view between) {
  std::string out;
  for (std::size_t at = 0; at < key.size(); at += 4) {
    if (at != 0) out += between;
    out += key.substr(at, 4);
  }
  return out;
}

std::vector<typedKey> typedKeys(const std::string& key) {
  std::string wrong = key;
  // Index 37 is reported as position 38: positions count from 1 and leave out the white space put
  // between the groups.
  wrong[37] = '!';
  std::string wide = key;
  // One character gives way to three bytes, yet the position is 51 and the reported text is the
  // whole character, so the reader must count and cut by character, not by byte.
  wide.replace(50, 1, "\xEF\xBD\x8C");  // a full-width small l, as an input method types it
  // Expects a key of 92 characters. Counts are the distance to the nearest length a key can have:
  // 91 is one short, 94 two too many, and the bare prefix lacks 83 of the shortest key's 87. A
  // hyphen belongs to the alphabet, so one put between groups is an extra character and not a
  // foreign one. A "=" at the end makes the key too long as well, but the foreign character is
  // what gets reported.
  return {
      {"in groups", groupsOfFour(key, " "), std::nullopt},
      {"in groups on lines", groupsOfFour(key, "\r\n"), std::nullopt},
      {"ideographic spaces", groupsOfFour(key, "\u3000"), std::nullopt},
      {"hyphens and underscores are the key's own", key, std::nullopt},
      {"one character short", groupsOfFour(key.substr(0, key.size() - 1), " "),
       keyProblem{.kind = keyFault::tooShort, .count = 1}},
      {"one character too many", key + "A", keyProblem{.kind = keyFault::tooLong, .count = 1}},
      {"two characters too many", key + "AA", keyProblem{.kind = keyFault::tooLong, .count = 2}},
      {"one character wrong", groupsOfFour(wrong, " "),
       keyProblem{.kind = keyFault::foreignCharacter, .position = 38, .text = "!"}},
      {"a full-width letter", wide,
       keyProblem{.kind = keyFault::foreignCharacter, .position = 51, .text = "\xEF\xBD\x8C"}},
      {"a hyphen between groups", key.substr(0, 8) + "-" + key.substr(8),
       keyProblem{.kind = keyFault::tooLong, .count = 1}},
      {"wrong prefix", "SX1." + key.substr(4),
       keyProblem{.kind = keyFault::prefix, .text = "SX1."}},
      {"lower-case prefix", "sl1." + key.substr(4),
       keyProblem{.kind = keyFault::prefix, .text = "sl1."}},
      {"prefix cut short", "SL1", keyProblem{.kind = keyFault::prefix, .text = "SL1"}},
      {"white space only", " \r\n ", keyProblem{.kind = keyFault::empty}},
      {"prefix alone", "SL1.", keyProblem{.kind = keyFault::tooShort, .count = 83}},
      {"padding", key + "=",
       keyProblem{.kind = keyFault::foreignCharacter, .position = 93, .text = "="}},
  };
}

TEST(pairingKey, tellsWhatIsWrongWithATypedKey) {
  // Port 0xFBFF and a pin of 0xFF bytes put "-" and "_" into the key's text.
  invitation inv =
      sample(connectionMode::modeLAN, {ipv4{192, 168, 1, 20}, ipv4{10, 0, 0, 5}}, 0xFBFF);
  inv.pin.fill(0xFF);
  const std::string key = code(inv);
  ASSERT_EQ(key.size(), 92u);
  // The bytes FB FF FF encode as "-___". Without such characters the case about the key's own
  // hyphens would prove nothing.
  ASSERT_NE(key.find_first_of("-_"), std::string::npos) << key;
  for (const typedKey& k : typedKeys(key)) {
    const auto read = readKey(k.text);
    if (!k.problem) {
      ASSERT_TRUE(read.has_value()) << k.why << ": " << k.text;
      EXPECT_EQ(*read, inv) << k.why;
      EXPECT_TRUE(parseCode(k.text).has_value()) << k.why;
      continue;
    }
    ASSERT_FALSE(read.has_value()) << k.why << ": " << k.text;
    EXPECT_EQ(read.error(), *k.problem) << k.why;
    // The same text through parseCode() must end in the general format error, whatever detail
    // readKey() found.
    const auto parsed = parseCode(k.text);
    ASSERT_FALSE(parsed.has_value()) << k.why;
    EXPECT_TRUE(is(parsed.error(), keyFormatError)) << k.why;
  }
}

TEST(pairingKey, tellsALastCharacterWithBitsLeftOver) {
  const std::string good = key("SE1.", body(50123, {192, 168, 1, 20}));
  const std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string dirty = good;
  dirty.back() = alphabet[alphabet.find(good.back()) | 1];
  const auto read = readKey(dirty);
  ASSERT_FALSE(read.has_value());
  // The position is that of the last character, 4 + 83 = 87, and the text is the changed character
  // itself.
  EXPECT_EQ(read.error(), (keyProblem{.kind = keyFault::lastCharacter,
                                      .position = 87,
                                      .text = std::string(1, dirty.back())}));
  // A key of the right shape whose content is wrong tells no more than the sentence.
  const auto publicAddress = readKey(key("SE1.", body(1, {8, 8, 8, 8})));
  ASSERT_FALSE(publicAddress.has_value());
  EXPECT_EQ(publicAddress.error().kind, keyFault::unreadable);
}

}  // namespace
}  // namespace sail::testing
