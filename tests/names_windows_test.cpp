// The device rule on Windows: the running system's own test decides a reserved stem followed by
// an extension.
#include <gtest/gtest.h>
#include <windows.h>

#include "files/names.h"

namespace sail {
namespace {

using dosDeviceTest = ULONG(WINAPI*)(PCWSTR);

dosDeviceTest systemTest() {
  const FARPROC found = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlIsDosDeviceName_U");
  return reinterpret_cast<dosDeviceTest>(reinterpret_cast<void (*)()>(found));
}

TEST(deviceName, theSystemDecidesAReservedStemWithAnExtension) {
  const dosDeviceTest test = systemTest();
  ASSERT_NE(test, nullptr);
  for (const std::string name :
       {"nul.txt", "Com1.log", "con .txt", "CONOUT$.x", "aux.tar.gz", "LPT9.a.b", "nul:.txt"}) {
    const std::wstring wide(name.begin(), name.end());
    EXPECT_EQ(isDosDeviceName(name), test(wide.c_str()) != 0) << name;
    if (name.find(':') == std::string::npos) {
      EXPECT_EQ(safeName(name), test(wide.c_str()) == 0) << name;
    }
  }
}

TEST(deviceName, textWithoutAUtf16FormIsNoDevice) {
  EXPECT_FALSE(isDosDeviceName("nul.\xff"));
  EXPECT_TRUE(safeName("nul.\xff"));
  EXPECT_FALSE(safeName("nul"));
}

}  // namespace
}  // namespace sail
