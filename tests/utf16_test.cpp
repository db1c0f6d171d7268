#include "base/utf16.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"

namespace sail::testing {
namespace {

struct textCase {
  std::string utf8;
  std::u16string utf16;
};

// Well-formed text converts both ways without loss.
TEST(utf16, wellFormedTextRoundTrips) {
  const std::vector<textCase> cases = {
      {"", u""},
      {"plain.txt", u"plain.txt"},
      {"报告 2.dat", u"报告 2.dat"},
      {"é\xC2\x80", u"é\u0080"},
      {"\xEF\xBF\xBF\xEE\x80\x80", u"\uFFFF\uE000"},
      {"😀 \xF4\x8F\xBF\xBF", u"\U0001F600 \U0010FFFF"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(utf8FromUtf16(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(utf16, illFormedUtf8BecomesReplacementPerByte) {
  const std::vector<textCase> cases = {
      {"\x80", u"\uFFFD"},
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong '/'
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong '/'
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE6\x8A", u"\uFFFD\uFFFD"},                      // cut short at the end
      {"\xE6\x8A"
       "x",
       u"\uFFFD\uFFFDx"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
}

TEST(utf16, unpairedSurrogatesBecomeReplacement) {
  const std::vector<textCase> cases = {
      {"\xEF\xBF\xBD", std::u16string(1, char16_t{0xD800})},
      {"a\xEF\xBF\xBD", u"a" + std::u16string(1, char16_t{0xDFFF})},
      {"\xEF\xBF\xBDx", std::u16string{char16_t{0xDBFF}, u'x'}},
      {"\xEF\xBF\xBD\xEF\xBF\xBD", std::u16string{char16_t{0xDC00}, char16_t{0xD800}}},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8FromUtf16(c.utf16), c.utf8);
}

// Both entries of the codec on one table: the strict one refuses exactly what the lenient one
// reads as U+FFFD of length one.
TEST(utf8, strictRefusesWhatLenientReplaces) {
  struct decodeCase {
    std::string text;
    std::optional<char32_t> strict;  // the first code point, where well-formed
    std::size_t length;              // bytes taken when well-formed
  };
  const std::vector<decodeCase> cases = {
      {"a", U'a', 1},
      {std::string("\0", 1), U'\0', 1},
      {"\xC2\x80", 0x80, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEE\x80\x80", 0xE000, 3},
      {"\xEF\xBF\xBD", 0xFFFD, 3},  // a real replacement character
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\x80", std::nullopt, 1},  // a continuation byte alone
      {"\xBF", std::nullopt, 1},
      {"\xC0\xAF", std::nullopt, 1},          // overlong '/'
      {"\xC1\xBF", std::nullopt, 1},          // overlong
      {"\xE0\x80\xAF", std::nullopt, 1},      // overlong '/'
      {"\xE0\x9F\xBF", std::nullopt, 1},      // overlong U+07FF
      {"\xF0\x8F\xBF\xBF", std::nullopt, 1},  // overlong U+FFFF
      {"\xED\xA0\x80", std::nullopt, 1},      // an encoded high surrogate
      {"\xED\xBF\xBF", std::nullopt, 1},      // an encoded low surrogate
      {"\xF4\x90\x80\x80", std::nullopt, 1},  // above U+10FFFF
      {"\xF5\x80\x80\x80", std::nullopt, 1},
      {"\xFE", std::nullopt, 1},
      {"\xFF", std::nullopt, 1},
      {"\xE6\x8A", std::nullopt, 1},   // cut short at the end
      {"\xE6\x8Ax", std::nullopt, 1},  // cut short by an ASCII byte
      {"\xF0\x9F\x98", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    const auto strict = utf8::decodeStrict(c.text, 0);
    const utf8::unit lenient = utf8::decode(c.text, 0);
    ASSERT_EQ(strict.has_value(), c.strict.has_value()) << ::testing::PrintToString(c.text);
    if (c.strict) {
      EXPECT_EQ(strict->codePoint, *c.strict) << ::testing::PrintToString(c.text);
      EXPECT_EQ(strict->length, c.length);
      EXPECT_EQ(lenient.codePoint, *c.strict);
      EXPECT_EQ(lenient.length, c.length);
    } else {
      EXPECT_EQ(lenient.codePoint, utf8::replacement) << ::testing::PrintToString(c.text);
      EXPECT_EQ(lenient.length, 1u);
    }
  }
}

TEST(utf16, strictEntriesRefuseIllFormedText) {
  EXPECT_EQ(strictUtf16FromUtf8("报告 😀.dat"), std::u16string(u"报告 😀.dat"));
  EXPECT_EQ(strictUtf16FromUtf8(""), std::u16string());
  EXPECT_EQ(strictUtf8FromUtf16(u"报告 😀.dat"), std::string("报告 😀.dat"));
  for (const std::string_view bad :
       {"\x80", "ok\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE6\x8A",
        "a\xFF"
        "b"}) {
    EXPECT_EQ(strictUtf16FromUtf8(bad), std::nullopt) << ::testing::PrintToString(bad);
  }
  for (const std::u16string& bad :
       {std::u16string(1, char16_t{0xD800}), std::u16string{u'a', char16_t{0xDFFF}},
        std::u16string{char16_t{0xDC00}, char16_t{0xD800}}}) {
    EXPECT_EQ(strictUtf8FromUtf16(bad), std::nullopt);
  }
}

}  // namespace
}  // namespace sail::testing
