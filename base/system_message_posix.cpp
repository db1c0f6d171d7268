#include <cerrno>
#include <system_error>
#include <utility>

#include "base/system_message.h"

namespace sail {
namespace {

// The errors a user meets while pairing, sending and saving, in the program's own Chinese:
// the C library's texts are English unless a Chinese locale is installed and chosen.
constexpr std::pair<int, const char*> ownWords[] = {
    {ENOSPC, "磁盘空间不足。"},
    {EDQUOT, "磁盘配额已用完。"},
    {EROFS, "磁盘只能读取，不能写入。"},
    {EACCES, "没有访问权限。"},
    {EPERM, "没有执行此操作的权限。"},
    {EIO, "读写磁盘时出错。"},
    {ENAMETOOLONG, "文件名过长。"},
    {ENOENT, "文件或文件夹不存在。"},
    {ECONNRESET, "连接被对方重置。"},
    {ECONNABORTED, "连接被中止。"},
    {EPIPE, "连接已断开。"},
    {ECONNREFUSED, "对方拒绝了连接。"},
    {ENETUNREACH, "网络不可达。"},
    {EHOSTUNREACH, "无法到达对方电脑。"},
    {ETIMEDOUT, "连接超时。"},
};

}  // namespace

std::string systemMessage(int code) {
  for (const auto& [known, words] : ownWords) {
    if (known == code) return words;
  }
  return std::system_category().message(code);
}

}  // namespace sail
