/*
 * Builds the texts shown to the user and writes them through one callback under a mutex. Messages,
 * questions and progress reports pass through printable piece by piece, so line breaks survive
 * while other control characters do not. progressShown_ records that an unfinished progress line
 * is on the terminal, and line and ask erase it before they write.
 */
#include "app/cli/console.h"

#include "app/format.h"
#include "files/names.h"

namespace sail::cli {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view clearToEnd = "\x1b[K";

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      // Tab and line break fall in this range too, so a caller that wants to keep breaks must
      // split the text first.
      out += replacement;
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // UTF-8 writes these as C2 and a second byte: C2 9B becomes one replacement, and the extra
      // increment skips the 9B.
      out += replacement;  // U+0080 to U+009F
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return withDirectionControlsShown(out);
}

namespace {

// Every line of `text` made printable; the line breaks stay.
std::string printableLines(std::string_view text) {
  std::string out;
  for (std::size_t start = 0;;) {
    const auto end = text.find('\n', start);
    out += printable(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    out += '\n';
    start = end + 1;
  }
}

}  // namespace

std::string batchText(const std::vector<fileInfo>& files) {
  const std::vector<batchItem> items = summarise(files);
  std::size_t fileTotal = 0;
  for (const batchItem& item : items) fileTotal += item.files;
  std::string out = "对方请求发送 " + std::to_string(fileTotal) + " 个文件。";
  // A line break inside a name is replaced here, because printableLines would keep it.
  for (const batchItem& item : items) out += "\n  " + itemText(item, printable(item.name));
  return out;
}

std::string progressLine(const std::string& label, const fileInfo& file, std::int64_t done,
                         double elapsedSeconds) {
  std::string out = label + " · " + printable(shortName(file.Name)) + "   ";
  if (file.Size == 0) return out + "等待确认或校验";
  return out + transferFigures(file.Size, done, elapsedSeconds).detail;
}

// Called with mu_ held; the mutex is not recursive, so this must not lock it again.
void console::endProgress() {
  if (!progressShown_) return;
  write_("\r" + std::string(clearToEnd));
  progressShown_ = false;
}

void console::line(std::string_view text) {
  std::lock_guard lock(mu_);
  endProgress();
  write_(printableLines(text) + "\n");
}

void console::ask(std::string_view text) {
  std::lock_guard lock(mu_);
  endProgress();
  write_(printableLines(text));
}

void console::progress(std::string_view text) {
  std::lock_guard lock(mu_);
  if (terminal_) {
    // Clearing after the text removes what is left of a longer previous report.
    write_("\r" + printableLines(text) + std::string(clearToEnd));
    progressShown_ = true;
  } else {
    write_(printableLines(text) + "\n");
  }
}

}  // namespace sail::cli
