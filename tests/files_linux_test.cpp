// The file layer on Linux: links, which the portable tests cannot make everywhere.
#include <gtest/gtest.h>

#include <filesystem>

#include "session/files.h"
#include "session/save.h"
#include "tests/files_support.h"

namespace sail::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(fileLayer, aDanglingLinkIsATakenName) {
  put("from", "new");
  fs::create_symlink(path("nowhere"), path("dangling"));
  EXPECT_TRUE(entryExists(at("dangling")));
  EXPECT_FALSE(moveNoReplace(at("from"), at("dangling")).has_value());
  EXPECT_EQ(get("from"), "new");
  EXPECT_FALSE(fs::exists(path("nowhere")));

  fs::create_symlink(path("nowhere"), path("README"));
  put("part", "readme");
  ASSERT_TRUE(saveWithoutOverwrite(at("part"), utf8(dir.path()), "README").has_value());
  EXPECT_EQ(get("README (1)"), "readme");
  EXPECT_FALSE(fs::exists(path("nowhere")));
}

TEST_F(fileLayer, statusFollowsLinksAndNamesTheLink) {
  put("target.txt", "12345");
  fs::create_symlink(path("target.txt"), path("link.txt"));
  auto st = statPath(at("link.txt"));
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->name, "link.txt");
  EXPECT_TRUE(st->regular);
  EXPECT_EQ(st->size, 5);
}

}  // namespace
}  // namespace sail::testing
