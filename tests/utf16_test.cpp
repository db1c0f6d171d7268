#include "base/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace sail::testing
