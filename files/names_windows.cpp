#include <windows.h>

#include "base/utf16_windows.h"
#include "files/device_names.h"
#include "files/names.h"

namespace sail {
namespace {

using dosDeviceTest = ULONG(WINAPI*)(PCWSTR);

// ntdll exports the test without a header or import library entry that every SDK carries, so it
// is looked up once at run time.
dosDeviceTest systemDeviceTest() {
  static const dosDeviceTest test = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return dosDeviceTest{};
    const FARPROC found = GetProcAddress(ntdll, "RtlIsDosDeviceName_U");
    return reinterpret_cast<dosDeviceTest>(reinterpret_cast<void (*)()>(found));
  }();
  return test;
}

}  // namespace

// Windows versions differ on "nul.txt" and its kind, so the running system decides. Text that
// has no UTF-16 form cannot name a device.
bool isDosDeviceName(std::string_view name) {
  auto wide = toUtf16(name);
  if (!wide || wide->empty()) return false;
  const dosDeviceTest test = systemDeviceTest();
  if (test == nullptr) {
    const std::size_t separator = name.find_last_of("\\/");
    return reservedDeviceStem(deviceStem(name.substr(separator + 1)));
  }
  return test(wide->c_str()) != 0;
}

}  // namespace sail
