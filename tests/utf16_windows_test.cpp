// The Windows API's wide text: the lenient pair never fails, the strict pair refuses what the
// system's own converters refuse, with their error.
#include "base/utf16_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace sail::testing {
namespace {

TEST(utf16Windows, lenientPairReplacesWhatIsIllFormed) {
  EXPECT_EQ(wide("报告 😀.dat"), std::wstring(L"报告 😀.dat"));
  EXPECT_EQ(utf8(L"报告 😀.dat"), "报告 😀.dat");
  EXPECT_EQ(wide("a\xFF"), std::wstring(L"a\xFFFD"));
  EXPECT_EQ(utf8(std::wstring{L'a', wchar_t{0xD800}}), "a\xEF\xBF\xBD");
}

TEST(utf16Windows, strictPairRefusesWhatIsIllFormed) {
  auto there = toUtf16("收到/报告 😀.dat");
  ASSERT_TRUE(there.has_value());
  EXPECT_EQ(*there, std::wstring(L"收到/报告 😀.dat"));
  auto back = fromUtf16(*there);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, "收到/报告 😀.dat");

  const auto refused = toUtf16("a\xFF");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), ERROR_NO_UNICODE_TRANSLATION);
  const auto lone = fromUtf16(std::wstring{L'a', wchar_t{0xDC00}});
  ASSERT_FALSE(lone.has_value());
  EXPECT_EQ(lone.error().code(), ERROR_NO_UNICODE_TRANSLATION);
}

}  // namespace
}  // namespace sail::testing
