/*
 * Probes a save directory, then judges an incoming batch against what the probe found. The judging
 * touches no disk: it reads just the room it is handed. The first check that fails sets the
 * verdict and its text, in the order size limit, write access, free space, names.
 */
#include "app/save_room.h"

#include <algorithm>

#include "app/format.h"
#include "files/files.h"
#include "session/entry_paths.h"

namespace sail {
namespace {

// Names of the probes for the volume's names: not of the temporary form, and taken by no file
// of a user's but by chance.
constexpr std::string_view asciiProbe = ".sail-courier-name-probe.tmp";
constexpr std::string_view otherProbe = ".sail-courier-名称测试.tmp";

bool outsideAscii(const fileInfo& file) {
  // Where char is signed, bytes above 0x7F are negative and would not compare greater without the
  // cast.
  return std::ranges::any_of(file.Name,
                             [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
}

}  // namespace

saveRoom systemSaveRoom(const std::string& directory) {
  auto folder = saveFolder::open(directory);
  if (!folder) return {.writable = false, .freeBytes = std::nullopt};
  saveRoom room;
  room.writable = partFile::create(*folder, {}).has_value();
  if (auto free = folder->freeBytes()) room.freeBytes = *free;
  // Needs the ASCII name taken and the other refused; if both are refused, the characters are not
  // the cause and the flag stays false.
  room.asciiNamesOnly = room.writable && folder->takesName(std::string(asciiProbe)) == true &&
                        folder->takesName(std::string(otherProbe)) == false;
  return room;
}

roomCheck checkRoom(const saveRoom& room, std::int64_t total) {
  // A negative total counts as 0; cast directly, -1 would become 2^64 - 1 and be judged
  // impossible.
  const std::uint64_t needed = total > 0 ? static_cast<std::uint64_t>(total) : 0;
  const std::string neededText = sizeText(static_cast<double>(needed));
  if (needed > beyondAnyVolume) {
    return {roomVerdict::impossible,
            "这批文件共 " + neededText + "，超出任何磁盘的容量，已拒绝接收。"};
  }
  if (!room.writable) {
    return {roomVerdict::cannotWrite, "无法在保存目录中新建文件（没有写入权限，或磁盘只读）。"};
  }
  // Unknown free space passes, and so does a batch that fills it exactly.
  if (room.freeBytes && needed > *room.freeBytes) {
    return {roomVerdict::tooLittleSpace, "保存目录所在磁盘剩余 " +
                                             sizeText(static_cast<double>(*room.freeBytes)) +
                                             "，这批文件需要 " + neededText + "。"};
  }
  return {};
}

roomCheck checkRoom(const saveRoom& room, const std::vector<fileInfo>& files) {
  roomCheck byTotal = checkRoom(room, totalSize(files));
  if (byTotal.verdict != roomVerdict::fits || !room.asciiNamesOnly) return byTotal;
  const auto refused = std::ranges::count_if(files, outsideAscii);
  if (refused == 0) return byTotal;
  return {roomVerdict::namesRefused, "保存目录所在磁盘只接受 ASCII 字符的文件名，这批文件中有 " +
                                         std::to_string(refused) + " 个名称无法保存。"};
}

}  // namespace sail
