// Causes under a sentence that names a file: no absolute path, a full-width colon.
#include "session/shown_paths.h"

#include <gtest/gtest.h>

namespace sail::testing {
namespace {

// A folder is cut off only where it ends at a separator. Removing /home/张三/下载 from
// /home/张三/下载/照片/a.jpg leaves 照片/a.jpg, while /home/张三/下 matches the same leading characters but
// stops inside a folder name, so the whole path stays.
TEST(shownPaths, absolutePathsAreShownBelowTheFolderOrLeftOut) {
  const error full = osError(5, "write", "/home/张三/下载/照片/a.jpg");
  // The system words code 5 differently on each platform, so the expected sentence comes from the
  // same error built without a path.
  const std::string message = osError(5, "write").text();
  const struct {
    const char* what;
    error shown;
    std::string text;
  } cases[] = {
      {"below the save folder", shownBelow(full, "/home/张三/下载"), "照片/a.jpg：" + message},
      {"the folder with a separator", shownBelow(full, "/home/张三/下载/"),
       "照片/a.jpg：" + message},
      {"Windows separators", shownBelow(osError(5, "write", "C:\\收件\\照片\\a.jpg"), "C:\\收件"),
       "照片/a.jpg：" + message},
      {"not below the folder", shownBelow(full, "/home/张三/下"), full.text()},
      {"the folder itself", shownBelow(osError(5, "open", "/home/张三/下载"), "/home/张三/下载"),
       "/home/张三/下载：" + message},
      {"the file the sentence names", shownWithout(full, "/home/张三/下载/照片/a.jpg"), message},
      {"another file", shownWithout(full, "/home/张三/下载/照片"), full.text()},
      {"our own error at a path",
       shownBelow(error::at("read", "/home/张三/下载/b", unexpectedEofError()), "/home/张三/下载"),
       "b：数据在中途意外结束。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.shown.text(), c.text);
    // Wrapping puts its words in front of the shortened text and must not bring the full path
    // back.
    EXPECT_EQ(error::wrap("接收 a 失败：", c.shown).text(), "接收 a 失败：" + c.text);
    EXPECT_NE(subjectOf(c.shown), nullptr);  // the path is still there for code
  }
}

}  // namespace
}  // namespace sail::testing
