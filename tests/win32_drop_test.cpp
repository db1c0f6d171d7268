// Files and folders dropped from the shell reach the window as WM_DROPFILES with a drop handle:
// the window hands every path over as it came, folders included.
// windows.h comes before the other system headers, which build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/win32/main_window.h"
#include "app/win32/ui_thread.h"
#include "app/window_events.h"
#include "base/utf16_windows.h"

namespace sail {
namespace {

// The drop handle the shell makes: a DROPFILES header, then the wide paths, each ended by a NUL,
// and one more NUL after the last.
HDROP dropOf(const std::vector<std::wstring>& paths) {
  std::wstring list;
  for (const auto& p : paths) list += p + L'\0';
  list += L'\0';
  const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  if (memory == nullptr) return nullptr;
  auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(),
              list.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

TEST(windowDrop, HandsOverFilesAndFoldersAsDropped) {
  const uiThread ui;
  auto window = mainWindow::create(GetModuleHandleW(nullptr));
  ASSERT_TRUE(window) << window.error().text();
  std::vector<std::vector<std::string>> drops;
  windowEvents events;
  events.filesDropped = [&](const std::vector<std::string>& paths) { drops.push_back(paths); };
  (*window)->setEvents(std::move(events));

  const std::vector<std::wstring> dropped = {L"C:\\users\\张三\\照片", L"C:\\data\\报告 1.pdf",
                                             L"D:\\"};
  HDROP drop = dropOf(dropped);
  ASSERT_NE(drop, nullptr);
  SendMessageW((*window)->handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0],
            (std::vector<std::string>{"C:\\users\\张三\\照片", "C:\\data\\报告 1.pdf", "D:\\"}));
  (*window)->setEvents({});
}

}  // namespace
}  // namespace sail
