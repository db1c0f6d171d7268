#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "session/stay_awake.h"

namespace sail {
namespace {

constexpr const char* login1 = "org.freedesktop.login1";
constexpr const char* login1Path = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
// logind answers at once; a bus without it must not hold up the batch.
constexpr std::uint64_t callLimitUsec = 3'000'000;

// The inhibitor lasts as long as logind's end of this descriptor stays open.
class inhibitor final : public wakeRequest {
 public:
  explicit inhibitor(int fd) : fd_(fd) {}
  ~inhibitor() override { ::close(fd_); }
  inhibitor(const inhibitor&) = delete;
  inhibitor& operator=(const inhibitor&) = delete;

 private:
  int fd_;
};

error busError(int code, const sd_bus_error& e, const char* operation) {
  if (sd_bus_error_is_set(&e) && e.message != nullptr) {
    return error::plain(std::string(operation) + ": " + e.message);
  }
  return osError(-code, operation);
}

// Owns the pieces of one call and frees them on every way out.
struct inhibitCall {
  sd_bus* bus = nullptr;
  sd_bus_message* request = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error e{};  // the same as SD_BUS_ERROR_NULL, without its C compound literal
  ~inhibitCall() {
    sd_bus_error_free(&e);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(request);
    sd_bus_flush_close_unref(bus);
  }
};

class logindBlocker final : public sleepBlocker {
 public:
  result<std::unique_ptr<wakeRequest>> hold() override {
    inhibitCall c;
    if (const int r = sd_bus_open_system(&c.bus); r < 0) {
      return fail(osError(-r, "sd_bus_open_system"));
    }
    int r = sd_bus_message_new_method_call(c.bus, &c.request, login1, login1Path, managerInterface,
                                           "Inhibit");
    if (r >= 0) {
      r = sd_bus_message_append(c.request, "ssss", "sleep", stayAwakeWho, stayAwakeReason, "block");
    }
    // Without logind on the bus the call fails at once instead of waiting for an activation.
    if (r >= 0) r = sd_bus_message_set_auto_start(c.request, 0);
    if (r < 0) return fail(osError(-r, "Inhibit"));
    if (r = sd_bus_call(c.bus, c.request, callLimitUsec, &c.e, &c.reply); r < 0) {
      return fail(busError(r, c.e, "Inhibit"));
    }
    int fd = -1;
    if (r = sd_bus_message_read(c.reply, "h", &fd); r < 0) return fail(osError(-r, "Inhibit"));
    // The reply owns its descriptor and closes it with the message.
    const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (kept < 0) return fail(osError(errno, "Inhibit"));
    return std::make_unique<inhibitor>(kept);
  }
};

}  // namespace

std::shared_ptr<sleepBlocker> systemSleepBlocker() {
  return std::make_shared<logindBlocker>();
}

}  // namespace sail
