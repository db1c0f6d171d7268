// The device rule where no system test exists: the classic Windows rule.
#include <gtest/gtest.h>

#include "session/names.h"

namespace sail {
namespace {

TEST(deviceName, aReservedStemWithAnyExtensionIsRefused) {
  for (const char* name :
       {"nul.txt", "Com1.log", "con .txt", "CONOUT$.x", "aux.tar.gz", "nul.\xff"}) {
    EXPECT_FALSE(safeName(name)) << name;
  }
}

// A name cut to fit is cut further where its stem became a device name.
TEST(deviceName, aNameCutToFitNeverBecomesOne) {
  EXPECT_EQ(candidateName("nula.ee", 0, {6, 6}), "nu.ee");
  EXPECT_EQ(candidateName("conx", 0, {3, 3}), "co");
  EXPECT_EQ(candidateName("auxil.txt", 0, {nameLimit::unlimited, 7}), "au.txt");
}

TEST(deviceName, looksAtTheLastPathComponent) {
  EXPECT_TRUE(isDosDeviceName("nul.txt"));
  EXPECT_TRUE(isDosDeviceName(R"(C:\dir\com3.log)"));
  EXPECT_TRUE(isDosDeviceName("dir/prn"));
  EXPECT_FALSE(isDosDeviceName(R"(nul\a.txt)"));
  EXPECT_FALSE(isDosDeviceName("report.pdf"));
}

}  // namespace
}  // namespace sail
