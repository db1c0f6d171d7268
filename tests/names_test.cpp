/*
 * Checks the rules for file names: which are refused, how direction controls are shown, how a name
 * is numbered or cut to a volume's limits, how temporary names are recognised and how Windows
 * paths get their long form. The larger groups are table driven: a struct holds one row, an
 * INSTANTIATE block lists the rows, and a TEST_P body runs once for each. Long names are built
 * with repeat so that their lengths sit right at a limit, which ties the counts in the inputs to
 * those in the expected texts.
 */
#include "files/names.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"
#include "files/part_names.h"
#include "tests/support.h"

namespace sail {
namespace {

// Counts copies, not bytes: 340 copies of a three-byte character make 1,020 bytes.
std::string repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Changes ASCII letters only and leaves other bytes alone, so the result does not depend on the
// locale.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The name is a std::string because one row holds a zero byte, which a C string would end at.
struct nameCase {
  std::string name;
  bool safe;
};

// Shared by the refused, directionControls and accepted tables, which differ in their rows and run
// the same check.
class nameRule : public ::testing::TestWithParam<nameCase> {};

std::string nameCaseName(const ::testing::TestParamInfo<nameCase>& info) {
  return testing::caseName(info.index, info.param.name);
}

TEST_P(nameRule, decides) {
  EXPECT_EQ(safeName(GetParam().name), GetParam().safe) << GetParam().name;
}

// The length limit is 1,020 bytes, not characters: 1,021 letters fail, and so do 340 three-byte
// characters plus one letter, 340 * 3 + 1 = 1,021. The accepted table holds the same names one
// byte shorter. The superscripts ¹, ² and ³ count as port digits after COM and LPT.
INSTANTIATE_TEST_SUITE_P(
    refused, nameRule,
    ::testing::Values(nameCase{"", false}, nameCase{".", false}, nameCase{"..", false},
                      nameCase{"a.", false}, nameCase{"a ", false}, nameCase{"a/b", false},
                      nameCase{"a\\b", false}, nameCase{"C:a", false}, nameCase{"a*", false},
                      nameCase{"a?", false}, nameCase{"a\"b", false}, nameCase{"a<b", false},
                      nameCase{"a>b", false}, nameCase{"a|b", false},
                      nameCase{std::string(1021, 'x'), false},
                      nameCase{repeat("报", 340) + "x", false}, nameCase{"a\tb", false},
                      nameCase{"a\nb", false}, nameCase{std::string("a\0b", 3), false},
                      nameCase{"\x1f", false}, nameCase{"CON", false}, nameCase{"con", false},
                      nameCase{"Lpt9", false}, nameCase{"PRN", false}, nameCase{"aux", false},
                      nameCase{"NuL", false}, nameCase{"COM1", false}, nameCase{"CONIN$", false},
                      nameCase{"conout$", false}, nameCase{"COM\u00B2", false},
                      nameCase{"lpt\u00B9", false}, nameCase{"com\u00B3", false}),
    nameCaseName);

// Each control of the text's direction, alone and inside a name.
INSTANTIATE_TEST_SUITE_P(directionControls, nameRule,
                         ::testing::Values(nameCase{"发票\u202Efdp.exe", false},
                                           nameCase{"a\u200Eb", false}, nameCase{"a\u200Fb", false},
                                           nameCase{"a\u061Cb", false}, nameCase{"\u202A", false},
                                           nameCase{"a\u202Bb", false}, nameCase{"a\u202Cb", false},
                                           nameCase{"a\u202Db", false}, nameCase{"\u2066a", false},
                                           nameCase{"a\u2067b", false}, nameCase{"a\u2068b", false},
                                           nameCase{"a\u2069", false},
                                           nameCase{"a\u2069.txt", false}),
                         nameCaseName);

// These rows sit just outside a refusal. COM0, COM10 and COM with a superscript four are no ports,
// x.con has the device word as its extension, a leading space is allowed where a trailing one is
// not, and a byte that is not UTF-8 does not make a name unsafe.
INSTANTIATE_TEST_SUITE_P(
    accepted, nameRule,
    ::testing::Values(nameCase{std::string(1020, 'x'), true}, nameCase{repeat("报", 340), true},
                      nameCase{"COM0", true}, nameCase{"LPT0", true}, nameCase{".profile", true},
                      nameCase{"a..b", true}, nameCase{"a\x7f", true}, nameCase{"a\xff.txt", true},
                      nameCase{"报告 2026.pdf", true}, nameCase{"Ελληνικά.txt", true},
                      nameCase{"عربي.doc", true}, nameCase{"\U0001F600", true},
                      nameCase{" leading", true}, nameCase{"CONSOLE", true},
                      nameCase{"COM10", true}, nameCase{"COM\u2074", true},
                      nameCase{"nully.txt", true}, nameCase{"x.con", true}, nameCase{"CONIN", true},
                      // DEL and the C1 controls are no controls of the rule.
                      nameCase{"a\u0080b", true}, nameCase{"a\u009F", true},
                      // Neighbours of the direction controls.
                      nameCase{"a\u200Db", true}, nameCase{"a\u2029b", true},
                      nameCase{"a\u202Fb", true}, nameCase{"a\u2065b", true},
                      nameCase{"a\u061Bb", true}, nameCase{"a\u2060b", true}),
    nameCaseName);

TEST(directionControls, areWrittenOutWhereANameIsShown) {
  EXPECT_EQ(withDirectionControlsShown("发票\u202Efdp.exe"), "发票<U+202E>fdp.exe");
  EXPECT_EQ(withDirectionControlsShown("\u200E\u061Ca\u2069"), "<U+200E><U+061C>a<U+2069>");
  EXPECT_EQ(withDirectionControlsShown("plain \xff"), "plain \xff");
}

// Attempt 0 asks for the name as it stands; from 1 on the number is put before the extension.
struct numberCase {
  std::string name;
  int attempt;
  std::string want;
};

class numbering : public ::testing::TestWithParam<numberCase> {};

std::string numberCaseName(const ::testing::TestParamInfo<numberCase>& info) {
  return testing::caseName(info.index, info.param.name + " " + std::to_string(info.param.attempt));
}

TEST_P(numbering, buildsTheCandidate) {
  EXPECT_EQ(numberedName(GetParam().name, GetParam().attempt), GetParam().want);
}

// 126 characters and .txt make 130 code points, ten over the limit for numbered names.
const std::string long130 = repeat("报", 126) + ".txt";
// 151 code points with a one-letter stem, so room for the number can come from the extension
// alone.
const std::string longExtension = "a." + repeat("e", 149);

// A numbered name holds at most 120 code points. For long130 with attempt 1, " (1)" and ".txt"
// take 4 each and leave 112; " (9999)" takes 7 and leaves 109. Attempt 0 is not cut at all. A
// leading dot starts no extension, and neither does a dot with a backslash after it, so a.b\c gets
// its number at the end.
INSTANTIATE_TEST_SUITE_P(
    names, numbering,
    ::testing::Values(numberCase{"report.pdf", 0, "report.pdf"},
                      numberCase{"report.pdf", 1, "report (1).pdf"},
                      numberCase{"report.pdf", 2, "report (2).pdf"},
                      numberCase{"archive.tar.gz", 1, "archive.tar (1).gz"},
                      numberCase{".profile", 1, ".profile (1)"},
                      numberCase{"README", 1, "README (1)"}, numberCase{"a.b\\c", 3, "a.b\\c (3)"},
                      numberCase{"x/.cfg", 1, "x/ (1).cfg"}, numberCase{long130, 0, long130},
                      numberCase{long130, 1, repeat("报", 112) + " (1).txt"},
                      numberCase{long130, 9999, repeat("报", 109) + " (9999).txt"},
                      numberCase{longExtension, 1, "a (1)." + repeat("e", 114)},
                      numberCase{repeat("x", 200), 1, repeat("x", 116) + " (1)"}),
    numberCaseName);

TEST(numberedName, staysWithinTheLimitCountingCodePoints) {
  // The third name would be 300 code points of four bytes each. " (42)" takes 5, so 115 remain,
  // 465 bytes in all, which safeName still accepts.
  for (const std::string& name : {long130, longExtension, repeat("\U0001F600", 300)}) {
    const std::string candidate = numberedName(name, 42);
    EXPECT_EQ(utf8::count(candidate), 120u) << candidate;
    EXPECT_TRUE(safeName(candidate)) << candidate;
  }
}

TEST(numberedName, cannotShortenASingleCodePointWithoutExtension) {
  EXPECT_EQ(numberedName("a", 10), "a (10)");
}

// Both bounds of the limit apply at once, and whichever is reached first decides the cut.
struct fitCase {
  std::string name;
  int attempt;
  nameLimit limit;
  std::string want;
};

class fitting : public ::testing::TestWithParam<fitCase> {};

std::string fitCaseName(const ::testing::TestParamInfo<fitCase>& info) {
  const auto& c = info.param;
  // Prints the unlimited marker as a word, since its numeric value would only clutter the test's
  // name.
  const auto limit = [](std::size_t n) {
    return n == nameLimit::unlimited ? std::string("any") : std::to_string(n);
  };
  return testing::caseName(info.index, limit(c.limit.utf8Bytes) + " bytes " +
                                           limit(c.limit.utf16Units) + " units " +
                                           std::to_string(c.attempt) + " " + c.name);
}

TEST_P(fitting, cutsWholeCodePointsKeepingTheExtension) {
  const auto& c = GetParam();
  EXPECT_EQ(candidateName(c.name, c.attempt, c.limit), c.want);
}

// ext4 on Linux; NTFS, exFAT or FAT on Windows; FAT or exFAT on Linux (fpathconf says 1,530).
constexpr nameLimit bytes255{255, 255};
// Without a byte bound, 255 three-byte characters fit although they take 765 bytes.
constexpr nameLimit units255{nameLimit::unlimited, 255};
constexpr nameLimit fatOnLinux{1530, 255};
// FAT or exFAT through FUSE on Linux: FUSE's own limit on a name, 1,024 bytes.
constexpr nameLimit fatThroughFuse{1024, 255};

// A cut never splits a character: with 255 bytes and .txt kept, 83 characters of 3 bytes give 253,
// and 84 would give 256. An emoji is 4 bytes or 2 units, so 63 fit in 255 bytes and 127 in 255
// units. Numbered names obey the 120 code point limit as well, hence 112 characters where the
// volume alone would allow more. When the stem is down to one character, the extension is cut: 2 +
// 253 = 255.
INSTANTIATE_TEST_SUITE_P(
    names, fitting,
    ::testing::Values(
        fitCase{"report.pdf", 0, bytes255, "report.pdf"},
        fitCase{"report.pdf", 3, units255, "report (3).pdf"},
        fitCase{repeat("报", 100), 0, bytes255, repeat("报", 85)},
        fitCase{repeat("报", 96) + ".txt", 0, bytes255, repeat("报", 83) + ".txt"},
        fitCase{repeat("报", 96) + ".txt", 1, bytes255, repeat("报", 82) + " (1).txt"},
        fitCase{repeat("报", 100), 0, units255, repeat("报", 100)},
        fitCase{repeat("报", 300) + ".txt", 0, units255, repeat("报", 251) + ".txt"},
        fitCase{repeat("报", 300) + ".txt", 2, units255, repeat("报", 112) + " (2).txt"},
        fitCase{repeat("\U0001F600", 130), 0, units255, repeat("\U0001F600", 127)},
        fitCase{repeat("\U0001F600", 130), 0, bytes255, repeat("\U0001F600", 63)},
        fitCase{repeat("a", 300), 0, bytes255, repeat("a", 255)},
        fitCase{repeat("报", 300), 0, fatOnLinux, repeat("报", 255)},
        fitCase{repeat("报", 300) + ".txt", 1, fatOnLinux, repeat("报", 112) + " (1).txt"},
        fitCase{repeat("\U0001F600", 130), 0, fatOnLinux, repeat("\U0001F600", 127)},
        fitCase{repeat("\U0001F600", 130) + ".txt", 0, fatOnLinux,
                repeat("\U0001F600", 125) + ".txt"},
        fitCase{repeat("a", 1600), 0, fatOnLinux, repeat("a", 255)},
        fitCase{repeat("帆", 251), 0, fatThroughFuse, repeat("帆", 251)},
        fitCase{repeat("帆", 300), 0, fatThroughFuse, repeat("帆", 255)},
        fitCase{repeat("\U0001F600", 130), 0, fatThroughFuse, repeat("\U0001F600", 127)},
        // A cut that would end in a space goes one further.
        fitCase{repeat("a", 254) + " bc", 0, bytes255, repeat("a", 254)},
        fitCase{"a." + repeat("e", 300), 0, bytes255, "a." + repeat("e", 253)}),
    fitCaseName);

TEST(partNames, onlyTheCheckedFormIsARecognisedTemporaryName) {
  // The smallest and the largest 64-bit values are both here because the part between prefix and
  // suffix must be 20 characters long for either.
  for (const std::uint64_t random : {0ull, 1ull, 9'999'999'999ull, ~0ull}) {
    const std::string name = checkedPartName(random);
    EXPECT_TRUE(isCheckedPartName(name)) << name;
    EXPECT_TRUE(hasPartForm(name)) << name;
    EXPECT_EQ(name.size(), std::string(".sail-courier-.part").size() + 20) << name;
  }
  std::string altered = checkedPartName(12345);
  // Flipping the lowest bit turns an ASCII digit into another digit, 0 into 1 or 8 into 9, so the
  // name keeps its form and has to be rejected by the check itself.
  altered[std::string(".sail-courier-").size()] ^= 1;
  for (const std::string& name :
       {altered, std::string(".sail-courier-1234.part"), checkedPartName(5) + ".txt",
        upper(checkedPartName(5)), checkedPartName(5).substr(1)}) {
    EXPECT_FALSE(isCheckedPartName(name)) << name;
  }
  // The form alone asks for one or more digits, of no fixed length and with leading zeros allowed;
  // it is wider than the checked form.
  for (const char* name : {".sail-courier-1.part", ".sail-courier-0123.part"}) {
    EXPECT_TRUE(hasPartForm(name)) << name;
  }
  // No digits, a letter among them, capitals, a number added by a copy, no leading dot, no suffix.
  for (const char* name : {".sail-courier-.part", ".sail-courier-12a.part", ".SAIL-COURIER-1.PART",
                           ".sail-courier-1 (1).part", "sail-courier-1.part", ".sail-courier-1"}) {
    EXPECT_FALSE(hasPartForm(name)) << name;
  }
}

struct pathCase {
  std::string path;
  std::string want;
};

class longPaths : public ::testing::TestWithParam<pathCase> {};

std::string pathCaseName(const ::testing::TestParamInfo<pathCase>& info) {
  return testing::caseName(info.index, info.param.path);
}

TEST_P(longPaths, prefix) {
  EXPECT_EQ(longPathForm(GetParam().path), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(names, longPaths,
                         ::testing::Values(pathCase{R"(C:\Users\a\Downloads\x.txt)",
                                                    R"(\\?\C:\Users\a\Downloads\x.txt)"},
                                           pathCase{R"(\\?\C:\x)", R"(\\?\C:\x)"},
                                           pathCase{R"(\\?\UNC\srv\share\x)",
                                                    R"(\\?\UNC\srv\share\x)"},
                                           pathCase{R"(\\srv\share\x)", R"(\\?\UNC\srv\share\x)"},
                                           pathCase{R"(\single)", R"(\\?\\single)"}),
                         pathCaseName);

}  // namespace
}  // namespace sail
