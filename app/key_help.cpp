/*
 * Helps a person check a key copied by hand. groupedKey lays the key out in fours, and
 * keyProblemLine names a fault by the same group and place, so the two must share `groupSize`.
 * readTypedKey parses the text and passes a failure through keyError, which puts that line under
 * the general sentence.
 */
#include "app/key_help.h"

#include <cstddef>
#include <string>

#include "base/utf8.h"

namespace sail {
namespace {

constexpr std::size_t groupSize = 4;
constexpr std::size_t groupsPerLine = 6;

// Where the character at `position` stands in the groups of four, both counted from 1.
std::string groupPlace(std::size_t position) {
  // Position 13 gives group 4, character 1. Position 0 would wrap around, as the type is unsigned.
  return "第 " + std::to_string((position - 1) / groupSize + 1) + " 组第 " +
         std::to_string((position - 1) % groupSize + 1) + " 个";
}

}  // namespace

std::string groupedKey(std::string_view typed) {
  const std::string key = keyWithoutSpace(typed);
  std::string out;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < key.size(); ++characters) {
    // The separator goes in front of a group, so none trails the key. Character 24 completes the
    // sixth group, and the next one starts a new line.
    if (characters != 0 && characters % groupSize == 0) {
      out += characters % (groupSize * groupsPerLine) == 0 ? '\n' : ' ';
    }
    // Steps by decoded character, not by byte, so mistyped non-ASCII text still counts and groups
    // as the person sees it.
    const std::size_t length = utf8::decode(key, at).length;
    out += key.substr(at, length);
    at += length;
  }
  return out;
}

std::string keyProblemLine(const keyProblem& problem) {
  switch (problem.kind) {
    case keyFault::prefix:
      return "密钥应以 SL1.、SE1. 或 SB1. 开头，大小写须一致；这里开头是「" + problem.text + "」。";
    case keyFault::foreignCharacter:
      return "第 " + std::to_string(problem.position) + " 个字符「" + problem.text +
             "」不能出现在密钥中（" + groupPlace(problem.position) + "）。";
    case keyFault::lastCharacter:
      return "最后一个字符「" + problem.text + "」有误（" + groupPlace(problem.position) + "）。";
    case keyFault::tooShort:
      return "密钥少了 " + std::to_string(problem.count) + " 个字符。";
    case keyFault::tooLong:
      return "密钥多了 " + std::to_string(problem.count) + " 个字符。";
    case keyFault::unreadable:
      return "长度和字符都对，但内容不对：可能有字符抄错，请逐组核对。";
    case keyFault::empty:
      break;
  }
  return {};
}

error keyError(const keyProblem& problem) {
  const std::string line = keyProblemLine(problem);
  if (line.empty()) return error(keyFormatError);
  // The plain keyFormatError stays underneath the longer text, so code testing for that error
  // still recognises it.
  return error::over(std::string(keyFormatError.text()) + "\n" + line, error(keyFormatError));
}

result<invitation> readTypedKey(std::string_view text) {
  auto read = readKey(text);
  if (!read) return fail(keyError(read.error()));
  return *std::move(read);
}

}  // namespace sail
