/*
 * Keeps Windows awake through a power request: `hold` creates and activates one, then gives its
 * handle to an object that clears and closes it when destroyed.
 */
#include <windows.h>

#include <string>

#include "base/utf16_windows.h"
#include "session/stay_awake.h"

namespace sail {
namespace {

class powerRequest final : public wakeRequest {
 public:
  explicit powerRequest(HANDLE request) : request_(request) {}
  ~powerRequest() override {
    ::PowerClearRequest(request_, PowerRequestSystemRequired);
    ::CloseHandle(request_);
  }
  // A copy would clear and close the same handle twice.
  powerRequest(const powerRequest&) = delete;
  powerRequest& operator=(const powerRequest&) = delete;

 private:
  HANDLE request_;
};

class powerBlocker final : public sleepBlocker {
 public:
  result<std::unique_ptr<wakeRequest>> hold() override {
    // A named, writable string, because the context takes a non-const pointer that must stay valid
    // through PowerCreateRequest.
    std::wstring reason = wide(stayAwakeReason);
    REASON_CONTEXT context{};
    context.Version = POWER_REQUEST_CONTEXT_VERSION;
    context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
    context.Reason.SimpleReasonString = reason.data();
    const HANDLE request = ::PowerCreateRequest(&context);
    // Failure is INVALID_HANDLE_VALUE here, not null.
    if (request == INVALID_HANDLE_VALUE) {
      return fail(osError(static_cast<int>(::GetLastError()), "PowerCreateRequest"));
    }
    if (!::PowerSetRequest(request, PowerRequestSystemRequired)) {
      // Read before CloseHandle, which may overwrite the last error.
      const auto code = static_cast<int>(::GetLastError());
      ::CloseHandle(request);
      return fail(osError(code, "PowerSetRequest"));
    }
    return std::make_unique<powerRequest>(request);
  }
};

}  // namespace

std::shared_ptr<sleepBlocker> systemSleepBlocker() {
  return std::make_shared<powerBlocker>();
}

}  // namespace sail
