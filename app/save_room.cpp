#include "app/save_room.h"

#include "app/format.h"
#include "session/files.h"

namespace sail {

saveRoom systemSaveRoom(const std::string& directory) {
  auto folder = saveFolder::open(directory);
  if (!folder) return {.writable = false, .freeBytes = std::nullopt};
  saveRoom room;
  room.writable = partFile::create(*folder, {}).has_value();
  if (auto free = folder->freeBytes()) room.freeBytes = *free;
  return room;
}

roomCheck checkRoom(const saveRoom& room, std::int64_t total) {
  const std::uint64_t needed = total > 0 ? static_cast<std::uint64_t>(total) : 0;
  const std::string neededText = sizeText(static_cast<double>(needed));
  if (needed > beyondAnyVolume) {
    return {roomVerdict::impossible,
            "这批文件共 " + neededText + "，超出任何磁盘的容量，已拒绝接收。"};
  }
  if (!room.writable) {
    return {roomVerdict::cannotWrite, "无法在保存目录中新建文件（没有写入权限，或磁盘只读）。"};
  }
  if (room.freeBytes && needed > *room.freeBytes) {
    return {roomVerdict::tooLittleSpace, "保存目录所在磁盘剩余 " +
                                             sizeText(static_cast<double>(*room.freeBytes)) +
                                             "，这批文件需要 " + neededText + "。"};
  }
  return {};
}

}  // namespace sail
