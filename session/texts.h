// Every failure and completion text of the session, as the user reads it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace sail::texts {

// `pattern` with its one placeholder ("%s" or "%d") replaced by `value`.
inline std::string fill(std::string_view pattern, std::string_view value) {
  std::string out(pattern);
  const auto at = out.find('%');
  if (at != std::string::npos && at + 1 < out.size()) out.replace(at, 2, value);
  return out;
}
inline std::string fill(std::string_view pattern, std::size_t count) {
  return fill(pattern, std::to_string(count));
}

// `text` as a sentence: with a full stop of its own, or "。" added.
inline std::string sentence(std::string text) {
  for (std::string_view stop : {"。", "！", "？"}) {
    if (text.ends_with(stop)) return text;
  }
  return text + "。";
}

// Framing and the message loop.
inline constexpr sentinel invalidBlock{"收到无效的数据块。"};
inline constexpr const char* invalidAnswer = "收到无效的传输确认。";
inline constexpr const char* unexpectedAnswer = "收到意外的传输确认。";
inline constexpr const char* duplicateAnswer = "收到重复的确认。";
inline constexpr const char* unexpectedReceipt = "收到意外的保存回执。";
inline constexpr const char* duplicateReceipt = "收到重复的回执。";
inline constexpr const char* peerEnded = "对方已结束配对。";
inline constexpr const char* unexpectedMessage = "收到意外的传输消息。";

// Receiving.
inline constexpr const char* invalidList = "收到无效的文件清单。";
inline constexpr const char* invalidEntry = "收到无效的文件名或文件大小。";
inline constexpr const char* receiveFailed = "接收 %s 失败：";
inline constexpr const char* badLength = "文件数据长度异常";
inline constexpr const char* badDigest = "文件完整性校验失败，已丢弃未完成文件";
inline constexpr const char* received = "接收完成 · %d 个文件已通过 SHA-256 校验";

// Sending.
inline constexpr const char* batchSize = "单批请选择 1 至 256 个文件。";
inline constexpr const char* cannotRead = "无法读取 %s：";
inline constexpr const char* notRegular = "请选择普通文件。";
// After notRegular, when a folder was chosen and the peer speaks protocol 1.
inline constexpr const char* peerTakesNoFolders = "对方的版本无法接收文件夹。";
// Protocol 2.
inline constexpr const char* largeBatch = "单批最多 65536 项，文件清单不超过 16 MiB。";
inline constexpr const char* unsendableName = "无法发送 %s：对方不接受这个名称或层级。";
// Both protocols; the name has its direction controls written out ("<U+202E>").
inline constexpr const char* directionControl =
    "无法发送 %s：名称含有改变文字方向的控制字符，显示出的名称与实际名称不同。";
inline constexpr const char* busyHere = "当前已有传输正在处理。";
inline constexpr const char* sendFailed = "发送 %s 失败：";
inline constexpr sentinel sourceChanged{"源文件已变化，请重新选择。"};
inline constexpr sentinel changedWhileSending{"源文件在发送期间已变化。"};
inline constexpr const char* noReceipt = "未收到对方的保存回执。";
// After the answer "yes": why the batch ended early, then what the receiver confirmed.
inline constexpr const char* connectionLost = "连接已中断。";
inline constexpr const char* pairingEnded = "配对已结束。";
inline constexpr const char* savedOfBatch = "已保存 %d / %d 个文件。";
inline constexpr const char* declined = "对方拒绝了传输";
inline constexpr const char* peerBusy = "对方正在处理其他传输";
inline constexpr const char* sent = "发送完成 · %d 个文件已通过 SHA-256 校验";
// After `sent`: what the walk of the chosen folders left out; the parts joined by "和 ".
inline constexpr const char* skipped = " · 已跳过文件夹中的 %s";
inline constexpr const char* skippedLinks = "%d 个链接";
inline constexpr const char* skippedSpecial = "%d 个特殊文件（管道、设备或套接字）";

// Progress labels.
inline constexpr const char* receiving = "接收";
inline constexpr const char* sending = "发送";
inline constexpr const char* waitingForAnswer = "等待对方确认";
inline constexpr const char* fileCount = "%d 个文件";

}  // namespace sail::texts
