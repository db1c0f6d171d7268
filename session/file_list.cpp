#include "session/file_list.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/utf8.h"

namespace sail {
namespace {

// ---- Writing ----

void appendEscape(std::string& out, char32_t cp) {
  static constexpr char hex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(cp >> shift) & 0xF]);
}

// Characters that HTML-embedding readers misread are escaped even though JSON allows them.
bool escapedForSafety(char32_t cp) {
  return cp == U'&' || cp == U'<' || cp == U'>' || cp == 0x2028 || cp == 0x2029;
}

void appendString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t at = 0; at < text.size();) {
    const utf8::unit u = utf8::decode(text, at);
    switch (u.codePoint) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\b':
        out += "\\b";
        break;
      case U'\f':
        out += "\\f";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      default:
        if (u.codePoint < 0x20 || escapedForSafety(u.codePoint)) {
          appendEscape(out, u.codePoint);
        } else {
          utf8::appendUnit(out, text, at, u);
        }
    }
    at += u.length;
  }
  out.push_back('"');
}

// ---- Reading ----

// Replaces what the JSON reader would refuse but the list accepts as U+FFFD: ill-formed UTF-8
// bytes, and \u escapes of surrogates that are not part of a pair. Structure is left alone, so
// anything that was not JSON stays not JSON.
class jsonRepair {
 public:
  explicit jsonRepair(std::string_view in) : in_(in) { out_.reserve(in.size()); }

  std::string run() {
    while (at_ < in_.size()) {
      const char c = in_[at_];
      if (static_cast<unsigned char>(c) >= 0x80) {
        copyNonAscii();
      } else if (inString_ && c == '\\') {
        copyEscape();
      } else {
        if (c == '"') inString_ = !inString_;
        out_.push_back(c);
        ++at_;
      }
    }
    return std::move(out_);
  }

 private:
  void copyNonAscii() {
    const utf8::unit u = utf8::decode(in_, at_);
    utf8::appendUnit(out_, in_, at_, u);
    at_ += u.length;
  }

  void copyEscape() {
    const auto hi = hexEscape(at_);
    if (hi && *hi >= 0xD800 && *hi <= 0xDFFF) {
      const auto lo = hexEscape(at_ + 6);
      if (*hi <= 0xDBFF && lo && *lo >= 0xDC00 && *lo <= 0xDFFF) {
        out_.append(in_.substr(at_, 12));
        at_ += 12;
      } else {
        out_ += "\\ufffd";
        at_ += 6;
      }
      return;
    }
    out_.push_back('\\');
    ++at_;
    // The escaped character is copied with the backslash so that \" does not end the string.
    if (at_ < in_.size() && static_cast<unsigned char>(in_[at_]) < 0x80) out_.push_back(in_[at_++]);
  }

  // The value of a \uXXXX escape at `from`, if there is one.
  std::optional<char32_t> hexEscape(std::size_t from) const {
    if (in_.size() - std::min(from, in_.size()) < 6 || in_[from] != '\\' || in_[from + 1] != 'u')
      return std::nullopt;
    char32_t value = 0;
    for (std::size_t i = from + 2; i < from + 6; ++i) {
      const char c = in_[i];
      int digit = 0;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return std::nullopt;
      }
      value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
  }

  std::string_view in_;
  std::string out_;
  std::size_t at_ = 0;
  bool inString_ = false;
};

// Unicode simple case folding of the code points that can fold onto the letters of "name" and
// "size": ASCII letters, and U+017F LONG S, which folds to 's'. (U+212A KELVIN SIGN folds to
// 'k' and is kept for completeness.) No other code point folds to one of a, e, i, m, n, s, z.
char32_t fold(char32_t cp) {
  if (cp >= U'A' && cp <= U'Z') return cp + (U'a' - U'A');
  if (cp == 0x017F) return U's';
  if (cp == 0x212A) return U'k';
  return cp;
}

// Whether `key` equals the lower-case ASCII word `word` under simple case folding.
bool foldedEquals(std::string_view key, std::string_view word) {
  std::size_t at = 0;
  for (const char expected : word) {
    if (at >= key.size()) return false;
    const utf8::unit u = utf8::decode(key, at);
    if (fold(u.codePoint) != static_cast<char32_t>(expected)) return false;
    at += u.length;
  }
  return at == key.size();
}

std::string problem(const std::string& detail) {
  return "收到的文件清单无法解析：" + detail + "。";
}

// Builds the list from the reader's events. A JSON null leaves whatever the target holds
// (the default, or an earlier occurrence of a repeated member).
class listReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return scalar(kind::null); }
  bool boolean(bool) override { return scalar(kind::other); }
  bool number_integer(number_integer_t value) override {
    const bool take = wants(member::size);
    if (!scalar(kind::integer)) return false;
    if (take) files_.back().Size = value;
    return true;
  }
  bool number_unsigned(number_unsigned_t value) override {
    if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
      return scalar(kind::largeInteger);
    return number_integer(static_cast<number_integer_t>(value));
  }
  bool number_float(number_float_t, const string_t& literal) override {
    const bool integerLiteral = literal.find_first_of(".eE") == string_t::npos;
    return scalar(integerLiteral ? kind::largeInteger : kind::other);
  }
  bool string(string_t& value) override {
    const bool take = wants(member::name);
    if (!scalar(kind::string)) return false;
    if (take) files_.back().Name = std::move(value);
    return true;
  }
  bool binary(binary_t&) override { return refuse("内容不是有效的 JSON"); }
  bool start_object(std::size_t) override { return open(place::object); }
  bool start_array(std::size_t) override { return open(place::list); }
  bool key(string_t& name) override {
    if (at_ == place::skip) return true;
    member_ = foldedEquals(name, "name")   ? member::name
              : foldedEquals(name, "size") ? member::size
                                           : member::other;
    at_ = place::value;
    return true;
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return refuse("内容不是有效的 JSON");
  }

  std::vector<fileInfo> take() { return std::move(files_); }
  const std::string& problemText() const { return problem_; }

 private:
  enum class place { top, list, object, value, skip, done };
  enum class member { name, size, other };
  enum class kind { null, string, integer, largeInteger, other };

  bool wants(member m) const { return at_ == place::value && member_ == m; }

  bool scalar(kind k) {
    switch (at_) {
      case place::top:
        if (k != kind::null) return refuse("最外层不是数组");
        at_ = place::done;
        return true;
      case place::list:
        if (k != kind::null) return refuse(elementProblem(files_.size() + 1));
        files_.emplace_back();
        return true;
      case place::value:
        return memberValue(k);
      case place::skip:
        return true;
      default:
        return refuse("内容不是有效的 JSON");
    }
  }

  bool memberValue(kind k) {
    at_ = place::object;
    if (k == kind::null || member_ == member::other) return true;
    if (member_ == member::name) return k == kind::string || refuse(nameProblem());
    if (k == kind::integer) return true;
    return refuse(k == kind::largeInteger ? sizeProblem("超出范围") : sizeProblem("不是整数"));
  }

  bool open(place inner) {
    switch (at_) {
      case place::top:
        if (inner != place::list) return refuse("最外层不是数组");
        at_ = place::list;
        return true;
      case place::list:
        if (inner != place::object) return refuse(elementProblem(files_.size() + 1));
        files_.emplace_back();
        at_ = place::object;
        return true;
      case place::value:
        if (member_ == member::name) return refuse(nameProblem());
        if (member_ == member::size) return refuse(sizeProblem("不是整数"));
        at_ = place::skip;
        depth_ = 1;
        return true;
      case place::skip:
        ++depth_;
        return true;
      default:
        return refuse("内容不是有效的 JSON");
    }
  }

  bool close() {
    switch (at_) {
      case place::object:
        at_ = place::list;
        return true;
      case place::list:
        at_ = place::done;
        return true;
      case place::skip:
        if (--depth_ == 0) at_ = place::object;
        return true;
      default:
        return refuse("内容不是有效的 JSON");
    }
  }

  std::string elementProblem(std::size_t index) const {
    return "第 " + std::to_string(index) + " 项不是对象";
  }
  std::string nameProblem() const {
    return "第 " + std::to_string(files_.size()) + " 项的 Name 不是字符串";
  }
  std::string sizeProblem(const std::string& why) const {
    return "第 " + std::to_string(files_.size()) + " 项的 Size " + why;
  }

  bool refuse(const std::string& detail) {
    if (problem_.empty()) problem_ = problem(detail);
    return false;
  }

  std::vector<fileInfo> files_;
  place at_ = place::top;
  member member_ = member::other;
  std::size_t depth_ = 0;
  std::string problem_;
};

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

}  // namespace

result<std::string> encodeFileList(const std::vector<fileInfo>& files) {
  std::string out = "[";
  for (const fileInfo& f : files) {
    if (out.size() > 1) out.push_back(',');
    out += "{\"Name\":";
    appendString(out, f.Name);
    out += ",\"Size\":" + std::to_string(f.Size) + "}";
  }
  out.push_back(']');
  return out;
}

result<std::vector<fileInfo>> decodeFileList(std::string_view json) {
  // The JSON reader would skip a byte-order mark; the list allows nothing but whitespace there.
  if (json.starts_with(byteOrderMark)) return fail(problem("内容不是有效的 JSON"));
  try {
    const std::string repaired = jsonRepair(json).run();
    listReader reader;
    if (!nlohmann::json::sax_parse(repaired, &reader)) return fail(reader.problemText());
    return reader.take();
  } catch (const std::exception&) {  // only memory exhaustion can throw here
    return fail(problem("读取时内存不足"));
  }
}

}  // namespace sail
