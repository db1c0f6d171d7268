/*
 * Checks that converting a UTF-16 argument vector drops its first entry and yields the others as
 * UTF-8.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/process.h"

namespace sail::testing {
namespace {

// The Windows command line arrives as UTF-16, program name first.
TEST(cliWideArguments, becomeUtf8WithoutTheProgramName) {
  struct testCase {
    std::vector<std::u16string_view> argv;
    std::vector<std::string> args;
  };
  // An empty vector gives no arguments, a surrogate pair becomes one UTF-8 character, and an empty
  // argument is kept.
  const std::vector<testCase> cases = {
      {{}, {}},
      {{u"C:\\程序\\sail-courier-cli.exe"}, {}},
      {{u"sail-courier-cli.exe", u"host", u"--dir", u"D:\\下载", u"报告 2.dat"},
       {"host", "--dir", "D:\\下载", "报告 2.dat"}},
      {{u"x.exe", u"😀.txt", u""}, {"😀.txt", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::argumentsFromUtf16(c.argv), c.args);
}

}  // namespace
}  // namespace sail::testing
