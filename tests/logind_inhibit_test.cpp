// The sleep inhibitor reaches logind over D-Bus: a private bus started here, with a stand-in for
// logind's Manager that hands out the inhibitor's descriptor and sees when it is let go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "session/stay_awake.h"
#include "tests/private_bus_linux.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

// Answers Inhibit as logind does: the caller gets one end of a pipe and the inhibitor lasts until
// every copy of that end is closed, which the stand-in sees as the end of its own side.
class loginManager {
 public:
  loginManager(const std::string& address, bool refuse) : refuse_(refuse) {
    sd_bus_new(&bus_);
    sd_bus_set_address(bus_, address.c_str());
    sd_bus_set_bus_client(bus_, 1);
    if (sd_bus_start(bus_) < 0) return;
    sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/login1",
                             "org.freedesktop.login1.Manager", table, this);
    ready_ = sd_bus_request_name(bus_, "org.freedesktop.login1", 0) >= 0;
    serving_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        if (sd_bus_process(bus_, nullptr) > 0) continue;
        sd_bus_wait(bus_, 50'000);
      }
    });
  }
  ~loginManager() {
    serving_ = {};
    sd_bus_flush_close_unref(bus_);
    for (int fd : ours_) ::close(fd);
  }
  bool ready() const { return ready_; }
  std::vector<std::string> calls() const {
    std::lock_guard l(mu_);
    return calls_;
  }
  // Whether the inhibitor handed out as number `i` is still held by someone.
  bool held(std::size_t i) const {
    int fd = -1;
    {
      std::lock_guard l(mu_);
      if (i >= ours_.size()) return false;
      fd = ours_[i];
    }
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;  // no hang-up and nothing to read: the other end is open
  }

 private:
  static int inhibit(sd_bus_message* m, void* self, sd_bus_error* e) {
    auto& me = *static_cast<loginManager*>(self);
    const char* what = nullptr;
    const char* who = nullptr;
    const char* why = nullptr;
    const char* mode = nullptr;
    sd_bus_message_read(m, "ssss", &what, &who, &why, &mode);
    {
      std::lock_guard l(me.mu_);
      me.calls_.push_back(std::string(what) + "|" + who + "|" + why + "|" + mode);
    }
    if (me.refuse_) {
      return sd_bus_error_set(e, "org.freedesktop.DBus.Error.AccessDenied", "Permission denied");
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) < 0) return -errno;
    {
      std::lock_guard l(me.mu_);  // before the reply, which the caller may act on at once
      me.ours_.push_back(ends[0]);
    }
    const int r = sd_bus_reply_method_return(m, "h", ends[1]);  // sends a copy
    ::close(ends[1]);
    return r;
  }

  static constexpr sd_bus_vtable table[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END,
  };

  bool refuse_;
  sd_bus* bus_ = nullptr;
  bool ready_ = false;
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
  std::vector<int> ours_;
  std::jthread serving_;
};

using logindInhibit = systemBusTest;

TEST_F(logindInhibit, sleepIsBlockedUntilTheRequestIsReleased) {
  loginManager logind(bus_.address(), /*refuse=*/false);
  ASSERT_TRUE(logind.ready());
  const auto blocker = systemSleepBlocker();
  {
    auto first = blocker->hold();
    ASSERT_TRUE(first.has_value()) << first.error().text();
    auto second = blocker->hold();
    ASSERT_TRUE(second.has_value()) << second.error().text();
    EXPECT_EQ(logind.calls(),
              std::vector<std::string>(2, "sleep|帆影速递|帆影速递正在传输文件|block"));
    EXPECT_TRUE(logind.held(0));
    EXPECT_TRUE(logind.held(1));
    first->reset();
    EXPECT_TRUE(eventually([&] { return !logind.held(0); }));
    EXPECT_TRUE(logind.held(1)) << "releasing one request let go of the other";
  }
  EXPECT_TRUE(eventually([&] { return !logind.held(1); }));
}

TEST_F(logindInhibit, aRefusalOrNoLogindIsAnError) {
  {
    loginManager logind(bus_.address(), /*refuse=*/true);
    ASSERT_TRUE(logind.ready());
    auto refused = systemSleepBlocker()->hold();
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().text().find("Permission denied"), std::string::npos)
        << refused.error().text();
  }
  // Nobody owns logind's name now: the call fails at once instead of waiting.
  auto absent = systemSleepBlocker()->hold();
  EXPECT_FALSE(absent.has_value());
}

TEST(logindInhibitWithoutBus, noSystemBusIsAnError) {
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/sail-courier-bus", 1);
  auto held = systemSleepBlocker()->hold();
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  EXPECT_FALSE(held.has_value());
}

}  // namespace
}  // namespace sail::testing
