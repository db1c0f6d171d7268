/*
 * Turns the argument list into an options value in one pass from left to right. The first argument
 * picks the command; later ones are either options, handled by readOption, or positionals
 * collected in order. The reader holds the shared position, so an option that takes the next
 * argument as its value also removes it from the main loop. The first error ends the parse.
 */
#include "app/cli/options.h"

#include <optional>

namespace sail::cli {

const std::string_view usageText =
    "用法：\n"
    "  sail-courier-cli host [--mode lan|hotspot|ethernet|bluetooth] [--dir 目录] [--accept] "
    "[--once] "
    "[文件...]\n"
    "  sail-courier-cli join (密钥 | -) [--dir 目录] [--accept] [--once] [文件...]\n"
    "\n"
    "  host       生成配对密钥（输出的第一行）并等待对方连接\n"
    "  join       用对方的配对密钥连接；密钥写作 - 时从标准输入读取\n"
    "  --mode     连接方式：lan（局域网，默认）、hotspot（热点）、ethernet（网线直连）、\n"
    "             bluetooth（蓝牙直连，两台电脑须先在系统设置中互相配对）\n"
    "  --dir      接收文件的保存目录，默认为下载目录\n"
    "  --accept   直接接收对方发送的文件，不再询问\n"
    "  --once     自己的文件发送完毕并收完一批文件后结束配对\n"
    "  文件...    配对后作为一批发送的文件或文件夹（对方的版本较旧时只能发送文件）\n"
    "\n"
    "按 Ctrl-C 结束配对。\n";

namespace {

std::optional<connectionMode> modeNamed(std::string_view name) {
  if (name == "lan") return connectionMode::modeLAN;
  if (name == "hotspot") return connectionMode::modeHotspot;
  if (name == "ethernet") return connectionMode::modeEthernet;
  if (name == "bluetooth") return connectionMode::modeBluetooth;
  return std::nullopt;
}

// Walks the arguments; options take their value as "--name value" or "--name=value".
class reader {
 public:
  explicit reader(std::span<const std::string> args) : args_(args) {}

  bool more() const { return at_ < args_.size(); }
  // Requires more() to be true, since the index is not checked.
  const std::string& next() { return args_[at_++]; }

  // The value of option `name` whose argument was `arg`.
  result<std::string> value(const std::string& arg, std::string_view name) {
    // For "--dir=x" the name has 5 characters, arg[5] is '=' and substr(6) gives "x". "--dir="
    // gives an empty value and does not take the next argument.
    if (arg.size() > name.size() && arg[name.size()] == '=') return arg.substr(name.size() + 1);
    if (!more()) return fail("选项 " + std::string(name) + " 需要一个值。");
    return next();
  }

 private:
  std::span<const std::string> args_;
  std::size_t at_ = 0;
};

// The '=' test keeps a longer name from matching by its prefix: in "--directory" the character
// after "--dir" is 'e'.
bool named(const std::string& arg, std::string_view name) {
  return arg == name ||
         (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

status readOption(reader& in, const std::string& arg, options& out) {
  if (arg == "--accept") {
    out.accept = true;
  } else if (arg == "--once") {
    out.once = true;
  } else if (arg == "-h" || arg == "--help") {
    out.help = true;
  } else if (named(arg, "--dir")) {
    auto v = in.value(arg, "--dir");
    if (!v) return fail(v.error());
    // An empty dir stands for the download folder in options, so an empty value is refused rather
    // than read as that default.
    if (v->empty()) return fail("保存目录不能为空。");
    out.dir = *v;
  } else if (named(arg, "--listen") && out.cmd == command::host) {
    auto v = in.value(arg, "--listen");
    if (!v) return fail(v.error());
    out.listen = *v;
  } else if (named(arg, "--mode") && out.cmd == command::host) {
    auto v = in.value(arg, "--mode");
    if (!v) return fail(v.error());
    const auto mode = modeNamed(*v);
    if (!mode)
      return fail("不支持的连接方式：" + *v + "（可选 lan、hotspot、ethernet、bluetooth）");
    out.mode = *mode;
  } else {
    // "--mode" and "--listen" after join end here too, as their branches require the host command.
    return fail("未知选项：" + arg);
  }
  return {};
}

}  // namespace

result<options> parseArguments(std::span<const std::string> args) {
  options out;
  reader in(args);
  if (!in.more()) return fail(std::string("缺少命令：host 或 join。"));
  const std::string& first = in.next();
  if (first == "-h" || first == "--help") {
    out.help = true;
    return out;
  }
  if (first == "host") {
    out.cmd = command::host;
  } else if (first == "join") {
    out.cmd = command::join;
  } else {
    return fail("未知命令：" + first);
  }

  std::vector<std::string> positional;
  bool optionsEnded = false;
  while (in.more()) {
    const std::string& arg = in.next();
    // A lone "-" is positional because join accepts it in place of the key. After "--", names that
    // begin with a dash are positional as well.
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (auto read = readOption(in, arg, out); !read) {
      return fail(read.error());
    }
  }
  // Help is returned before the key is demanded, so "join --help" succeeds without one.
  if (out.help) return out;

  auto file = positional.begin();
  if (out.cmd == command::join) {
    if (file == positional.end()) return fail(std::string("缺少配对密钥，或用 - 从标准输入读取。"));
    out.key = *file++;
  }
  // For "join K a b" the iterator has moved past K, which leaves a and b; for host it still stands
  // at the first positional.
  out.files.assign(file, positional.end());
  return out;
}

}  // namespace sail::cli
