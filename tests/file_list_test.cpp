/*
 * Exercises the code that turns a list of file names and sizes into JSON and back, and the code
 * that adds up the sizes. Tables of cases drive parameterised tests: one table gives accepted text
 * with its expected list, one gives text that must be refused, one gives lists with their exact
 * output, and one gives lists with their sums. Two further tests join the directions, writing a
 * list and reading it back, the second starting from randomly damaged text. The tests share only
 * constants and helpers, so they can run in any order.
 */
#include "session/file_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "session/entry_paths.h"
#include "tests/support.h"

namespace sail {
namespace {

using list = std::vector<fileInfo>;

// A test name made of the case's description.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param) {
  // GoogleTest accepts only letters, digits and underscores in a parameter name, and names must be
  // unique within a suite. Two descriptions that differ only in punctuation would therefore
  // collide.
  std::string name = param.param.what;
  for (char& c : name) {
    // isalnum is undefined for a negative char, hence the cast to unsigned char.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

struct readCase {
  const char* what;
  std::string json;
  list want;
};

class readsList : public ::testing::TestWithParam<readCase> {};

TEST_P(readsList, decodes) {
  const auto got = decodeFileList(GetParam().json);
  // Stops the test here on a failure, so that the next line never dereferences an error.
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_EQ(*got, GetParam().want);
}

constexpr std::int64_t int64Max = INT64_MAX;
constexpr std::int64_t int64Min = INT64_MIN;

// Null or missing members leave the defaults, an empty name and size 0, while a null after a value
// leaves that value alone. Each undecodable byte costs one U+FFFD: in a, FF, C3, (, b, ED A0 80,
// the first two bad bytes give one each, the bracket survives, and the last three give three. Of
// two high surrogate escapes in a row, only the first is replaced, and the second can still pair
// with the low one after it.
INSTANTIATE_TEST_SUITE_P(
    fileList, readsList,
    ::testing::Values(
        readCase{"compact",
                 R"([{"Name":"a.txt","Size":3},{"Name":"b","Size":0}])",
                 {{"a.txt", 3}, {"b", 0}}},
        readCase{"whitespace", " \t\r\n[ { \"Name\" : \"a\" ,\n\"Size\"\t: 7 } ] \n", {{"a", 7}}},
        readCase{"member case",
                 R"([{"name":"a","SIZE":1},{"nAmE":"b","sIzE":2}])",
                 {{"a", 1}, {"b", 2}}},
        readCase{"long s folds to s", "[{\"\u017Fize\":5,\"Name\":\"x\"}]", {{"x", 5}}},
        readCase{"escaped member name", R"([{"N\u0061me":"a","Siz\u0065":4}])", {{"a", 4}}},
        readCase{"members in any order", R"([{"Size":9,"Name":"z"}])", {{"z", 9}}},
        readCase{
            "other members ignored",
            R"([{"Path":"C:\\x","Name":"a","Extra":{"Size":[1,{"Name":2}]},"Size":1,"n":null}])",
            {{"a", 1}}},
        readCase{
            "last duplicate wins", R"([{"Name":"a","Size":1,"name":"b","SIZE":2}])", {{"b", 2}}},
        readCase{"null list", "null", {}}, readCase{"null list with whitespace", " null\n", {}},
        readCase{"empty list", "[]", {}},
        readCase{"null element", R"([null,{"Name":"a","Size":1}])", {{"", 0}, {"a", 1}}},
        readCase{"null members", R"([{"Name":null,"Size":null}])", {{"", 0}}},
        readCase{"missing members", "[{}]", {{"", 0}}},
        readCase{"null keeps earlier duplicate", R"([{"Name":"a","Name":null}])", {{"a", 0}}},
        readCase{"largest size", R"([{"Name":"a","Size":9223372036854775807}])", {{"a", int64Max}}},
        readCase{
            "smallest size", R"([{"Name":"a","Size":-9223372036854775808}])", {{"a", int64Min}}},
        readCase{"negative size decodes", R"([{"Name":"a","Size":-1}])", {{"a", -1}}},
        readCase{"minus zero", R"([{"Name":"a","Size":-0}])", {{"a", 0}}},
        readCase{"escapes",
                 R"([{"Name":"\"\\\/\b\f\n\r\t\u0026\u00e9\ud83d\ude00"}])",
                 {{"\"\\/\b\f\n\r\t&\u00e9\U0001F600", 0}}},
        readCase{"plain UTF-8", "[{\"Name\":\"报告 \u00e9.pdf\"}]", {{"报告 \u00e9.pdf", 0}}},
        readCase{"ill-formed UTF-8 becomes U+FFFD",
                 "[{\"Name\":\"a\xff\xc3(b\xed\xa0\x80\"}]",
                 {{"a\uFFFD\uFFFD(b\uFFFD\uFFFD\uFFFD", 0}}},
        readCase{"lone surrogate escapes become U+FFFD",
                 R"([{"Name":"\ud800x\udc00\ud800\ud83d\ude00"}])",
                 {{"\uFFFDx\uFFFD\uFFFD\U0001F600", 0}}}),
    caseName<readCase>);

class refusesList : public ::testing::TestWithParam<const char*> {};

// Fixes only the opening phrase and the closing full stop, which leaves the reader free to put the
// cause between them.
TEST_P(refusesList, withAChineseSentence) {
  const auto got = decodeFileList(GetParam());
  ASSERT_FALSE(got.has_value()) << GetParam();
  EXPECT_TRUE(got.error().text().starts_with("收到的文件清单无法解析")) << got.error().text();
  EXPECT_TRUE(got.error().text().ends_with("。")) << got.error().text();
}

// Sizes must be written as plain integers in the signed 64-bit range: 1.0 and 1e3 are refused
// although their values are whole, and so is 9223372036854775808, one past the largest. The index
// goes into the test name because replacing punctuation alone would turn both a lone space and a
// lone bracket into the same underscore.
INSTANTIATE_TEST_SUITE_P(
    fileList, refusesList,
    ::testing::Values("", " ", "[", "[{\"Name\":\"a\"}", R"([{"Name":"a"}]x)", "[] []", "[],",
                      "\xEF\xBB\xBF[]", "{}", R"({"Name":"a"})", "\"a\"", "1", "true", "[1]",
                      R"(["a"])", "[[]]", "[true]", R"([{"Name":1}])", R"([{"Name":true}])",
                      R"([{"Name":["a"]}])", R"([{"Name":{}}])", R"([{"Size":1.0}])",
                      R"([{"Size":1e3}])", R"([{"Size":1E3}])", R"([{"Size":"1"}])",
                      R"([{"Size":true}])", R"([{"Size":[1]}])", R"([{"Size":{}}])",
                      R"([{"Size":9223372036854775808}])", R"([{"Size":-9223372036854775809}])",
                      R"([{"Size":100000000000000000000}])", R"([{"Size":01}])", R"([{"Size":+1}])",
                      "[{\"Name\":\"a\tb\"}]", R"([{"Name":'a'}])", "[{\"Name\":\"a\"}]\xff",
                      "[\xff]", "[{\"Name\":\"a\",}]", R"([{"Name":"\x"}])"),
    [](const auto& c) { return testing::caseName(c.index, c.param); });

TEST(fileList, namesThePlaceOfAWrongSize) {
  const auto got = decodeFileList(R"([{"Name":"a","Size":1},{"Name":"b","Size":2.5}])");
  ASSERT_FALSE(got.has_value());
  // Items are counted from one in the message: the bad size 2.5 sits at index 1 and is reported as
  // item 2.
  EXPECT_NE(got.error().text().find("第 2 项"), std::string::npos) << got.error().text();
  EXPECT_NE(got.error().text().find("Size"), std::string::npos) << got.error().text();
}

struct writeCase {
  const char* what;
  list files;
  std::string want;
};

class writesList : public ::testing::TestWithParam<writeCase> {};

TEST_P(writesList, compactly) {
  const auto got = encodeFileList(GetParam().files);
  ASSERT_TRUE(got.has_value());
  // Compares the whole text, so member order, spacing and the choice of escapes are all part of
  // the contract.
  EXPECT_EQ(*got, GetParam().want);
}

// U+2028 and U+2029 are escaped but their neighbour U+2027 is not, and 0x1F is escaped but 0x7F
// stays a raw byte. The smallest size is spelt as a subtraction because its positive half does not
// fit in a signed 64-bit literal.
INSTANTIATE_TEST_SUITE_P(
    fileList, writesList,
    ::testing::Values(
        writeCase{"empty", {}, "[]"},
        writeCase{"two files",
                  {{"a.txt", 3}, {"b", -9223372036854775807 - 1}},
                  R"([{"Name":"a.txt","Size":3},{"Name":"b","Size":-9223372036854775808}])"},
        writeCase{"standard escapes",
                  {{"q\"b\\s/\b\f\n\r\t\x01\x1f\x7f", 0}},
                  R"([{"Name":"q\"b\\s/\b\f\n\r\t\u0001\u001f)"
                  "\x7f"
                  R"(","Size":0}])"},
        writeCase{"html-safe escapes",
                  {{"&<>\u2028\u2029", 1}},
                  R"([{"Name":"\u0026\u003c\u003e\u2028\u2029","Size":1}])"},
        writeCase{"other non-ASCII plain",
                  {{"报告\u00e9\U0001F600\u2027\uFFFD", 1}},
                  "[{\"Name\":\"报告\u00e9\U0001F600\u2027\uFFFD\",\"Size\":1}]"},
        writeCase{"ill-formed UTF-8 as U+FFFD",
                  {{"a\xff\xc3(\xed\xa0\x80\xf4\x90\x80\x80", 1}},
                  "[{\"Name\":\"a\uFFFD\uFFFD(\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\","
                  "\"Size\":1}]"}),
    caseName<writeCase>);

TEST(fileList, roundTrips) {
  // The names are all valid UTF-8, since ill-formed bytes would come back as U+FFFD and differ.
  // The empty name and the size -1 show that neither direction judges the values.
  const list files = {{"报告.pdf", 0},
                      {"a\"b\\c&<>\u2028\u2029\x01", 262144},
                      {"\U0001F600 .profile", INT64_MAX},
                      {"", -1}};
  const auto json = encodeFileList(files);
  ASSERT_TRUE(json.has_value());
  const auto back = decodeFileList(*json);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, files);
}

// Mutations of valid lists must never crash the reader, and whatever it accepts must survive
// writing and reading again unchanged.
TEST(fileList, survivesMutatedInput) {
  const std::vector<std::string> seeds = {
      *encodeFileList({{"a.txt", 1}, {"报告 (1).pdf", 123456789}}),
      R"( [ {"name":"x","SIZE":-5,"Path":[{"a":null}]}, null ] )",
      R"([{"Name":"\ud83d\ude00\u0026","Size":9223372036854775807}])",
  };
  // Mostly JSON punctuation and broken UTF-8 bytes, to hit the reader's branches often. The 0-9 is
  // three separate characters here, not a range.
  const std::string alphabet = "[]{}\",:\\nul0-9eE. \xff\xc3\xed\xa0u";
  // A fixed seed gives the same mutations on each run, so a failure can be repeated.
  std::mt19937 random(20261215);
  for (int round = 0; round < 4000; ++round) {
    std::string json = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 4);
    // Erasing can empty the text, and the modulo below would then divide by zero.
    for (int e = 0; e < edits && !json.empty(); ++e) {
      const std::size_t at = random() % json.size();
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0:
          json[at] = c;
          break;
        case 1:
          json.insert(json.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        default:
          // Removes one to three bytes; erase stops at the end of the string when fewer remain.
          json.erase(at, 1 + random() % 3);
      }
    }
    const auto got = decodeFileList(json);
    if (!got) {
      // Refusing damaged text is a fine outcome, provided that the error says something.
      EXPECT_FALSE(got.error().text().empty());
      continue;
    }
    // Compares with the decoded list rather than the mutated text, because reading already
    // normalises: a stray FF byte becomes U+FFFD once and then stays the same.
    const auto again = decodeFileList(*encodeFileList(*got));
    ASSERT_TRUE(again.has_value()) << json;
    EXPECT_EQ(*again, *got) << json;
  }
}

// The question sums the sizes below each top-level folder, and progress the whole batch. A list
// is summed before its sizes are judged (the fuzzer's lists too), so every sum stays defined:
// held at the end of the range that it would pass, in either direction.
struct sumCase {
  const char* what;
  list entries;
  std::int64_t folderBytes;  // the first item's
  std::int64_t total;
};

class summary : public ::testing::TestWithParam<sumCase> {};

constexpr auto most = std::numeric_limits<std::int64_t>::max();
constexpr auto least = std::numeric_limits<std::int64_t>::min();

TEST_P(summary, addsSizesWithinTheRange) {
  const auto& c = GetParam();
  const auto items = summarise(c.entries);
  // front() on an empty vector is undefined, so stop first.
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front().bytes, c.folderBytes);
  EXPECT_EQ(totalSize(c.entries), c.total);
}

// In the plain case the folder holds 0 + 3 + 4 = 7 and the file c brings the total to 12. Past the
// top, adding 1 to the maximum stays at the maximum, and so does adding the third size. In the
// cases after the first, each entry lies under d, so both sums agree.
INSTANTIATE_TEST_SUITE_P(
    sizes, summary,
    ::testing::Values(sumCase{"plain", {{"d/", 0}, {"d/a", 3}, {"d/e/b", 4}, {"c", 5}}, 7, 12},
                      sumCase{"negative", {{"d/a", -3}, {"d/b", -3}, {"d/c", -3}}, -9, -9},
                      sumCase{
                          "past the top", {{"d/a", most}, {"d/b", 1}, {"d/c", most}}, most, most},
                      sumCase{"past the bottom", {{"d/a", least}, {"d/b", -1}}, least, least}),
    caseName<sumCase>);

}  // namespace
}  // namespace sail
