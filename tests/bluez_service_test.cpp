// The service record reaches BlueZ over D-Bus: a private bus started here, with a stand-in for
// bluetoothd's ProfileManager1 that records what it is asked.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bluetooth/service_linux.h"
#include "tests/private_bus_linux.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

// Answers RegisterProfile and UnregisterProfile as bluetoothd would, and records the calls.
class profileManager {
 public:
  // Setup runs on the constructing thread and the serving thread starts last, so the two never use
  // the bus at once. If the bus cannot start, ready_ stays false and no thread exists.
  explicit profileManager(const std::string& address) {
    sd_bus_new(&bus_);
    sd_bus_set_address(bus_, address.c_str());
    sd_bus_set_bus_client(bus_, 1);
    if (sd_bus_start(bus_) < 0) return;
    // The object is in place before the name is requested, so a client that sees org.bluez finds
    // its methods. `this` comes back to the handlers as `self`.
    sd_bus_add_object_vtable(bus_, nullptr, "/org/bluez", "org.bluez.ProfileManager1", table, this);
    ready_ = sd_bus_request_name(bus_, "org.bluez", 0) >= 0;
    serving_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        if (release_) answerHeld();
        if (sd_bus_process(bus_, nullptr) > 0) continue;
        // The wait is in microseconds: at most 50 ms pass before a stop or a release is noticed,
        // even on a silent bus.
        sd_bus_wait(bus_, 50'000);
      }
      release_ = true;
      // Calls still held at shutdown get their reply here, and their references are dropped before
      // the bus goes away.
      answerHeld();
    });
  }
  ~profileManager() {
    // Assigning an empty jthread requests the stop and joins; only then may this thread touch the
    // bus.
    serving_ = {};
    sd_bus_flush_close_unref(bus_);
  }
  bool ready() const { return ready_; }
  // While set, UnregisterProfile gets no answer until `release`, as from a hung bluetoothd.
  std::atomic<bool> holdUnregister{false};
  void release() { release_ = true; }
  std::vector<std::string> calls() const {
    std::lock_guard l(mu_);
    return calls_;
  }

 private:
  // Flattens the call into one line, with the options in the order they were sent, so a test can
  // compare it as a whole string.
  static int registered(sd_bus_message* m, void* self, sd_bus_error*) {
    const char* path = nullptr;
    const char* uuid = nullptr;
    sd_bus_message_read(m, "os", &path, &uuid);
    std::string call = std::string("Register ") + path + " " + uuid;
    sd_bus_message_enter_container(m, 'a', "{sv}");
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
      const char* key = nullptr;
      sd_bus_message_read(m, "s", &key);
      const char* type = nullptr;
      // For a variant this yields the type inside it. Strings are read as such and anything else
      // as a boolean, so an option of another type would need its own branch.
      sd_bus_message_peek_type(m, nullptr, &type);
      if (std::string(type) == "s") {
        const char* value = nullptr;
        sd_bus_message_read(m, "v", "s", &value);
        call += std::string(" ") + key + "=" + value;
      } else {
        int value = 0;
        sd_bus_message_read(m, "v", "b", &value);
        call += std::string(" ") + key + "=" + (value ? "true" : "false");
      }
      sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    static_cast<profileManager*>(self)->record(call);
    return sd_bus_reply_method_return(m, nullptr);
  }
  static int unregistered(sd_bus_message* m, void* self, sd_bus_error*) {
    const char* path = nullptr;
    sd_bus_message_read(m, "o", &path);
    auto* manager = static_cast<profileManager*>(self);
    manager->record(std::string("Unregister ") + path);
    // release_ is never reset: once it is set, later calls are answered at once even while
    // holdUnregister is still true.
    if (!manager->holdUnregister || manager->release_)
      return sd_bus_reply_method_return(m, nullptr);
    // The extra reference keeps the message alive after the handler returns; answerHeld replies to
    // it and drops the reference.
    manager->held_.push_back(sd_bus_message_ref(m));
    // A positive result tells sd-bus that the call was handled, so it sends no reply of its own.
    return 1;
  }
  // On the serving thread, which alone uses the bus.
  void answerHeld() {
    for (sd_bus_message* m : held_) {
      sd_bus_reply_method_return(m, nullptr);
      sd_bus_message_unref(m);
    }
    held_.clear();
  }
  void record(std::string call) {
    std::lock_guard l(mu_);
    calls_.push_back(std::move(call));
  }

  static constexpr sd_bus_vtable table[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("RegisterProfile", "osa{sv}", "", registered, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("UnregisterProfile", "o", "", unregistered, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END,
  };

  sd_bus* bus_ = nullptr;
  bool ready_ = false;
  std::atomic<bool> release_{false};
  std::vector<sd_bus_message*> held_;  // serving thread only
  // Guards calls_, which the serving thread appends to while the test's thread reads it.
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
  std::jthread serving_;
};

using bluezService = systemBusTest;

TEST_F(bluezService, profileIsRegisteredWhilePublishedAndUnregisteredOnce) {
  profileManager bluez(bus_.address());
  ASSERT_TRUE(bluez.ready());
  EXPECT_TRUE(bluezRunning());
  {
    // The inner scope destroys the registry before the last count, so an Unregister sent by its
    // destructor would show up as a third call.
    serviceRegistry services;
    auto published = services.publish({0x0011223344AAull, 6});
    ASSERT_TRUE(published.has_value()) << published.error().text();
    const std::string path = profilePath(6);
    // Compared without polling, so publish must not return before the manager has recorded the
    // registration.
    EXPECT_EQ(bluez.calls(),
              std::vector<std::string>{"Register " + path +
                                       " 5e2b7c94-0d3a-4f61-9b8e-27c4d1a6f305 Name=Sail Courier "
                                       "Role=server RequireAuthentication=true ServiceRecord=" +
                                       serviceRecordXml(6)});
    EXPECT_NE(serviceRecordXml(6).find("<uint8 value=\"0x06\" />"), std::string::npos);
    EXPECT_TRUE(services.withdraw({0x0011223344AAull, 6}).has_value());
    // Withdrawing a second time succeeds but must send nothing: the count stays at one Register
    // and one Unregister.
    EXPECT_TRUE(services.withdraw({0x0011223344AAull, 6}).has_value());
    // Polled because withdraw does not wait for the manager to receive the call.
    ASSERT_TRUE(eventually([&] { return bluez.calls().size() == 2; }));
    EXPECT_EQ(bluez.calls().back(), "Unregister " + path);
  }
  EXPECT_EQ(bluez.calls().size(), 2u) << "the registry's end unregistered again";
}

// A listener's Close withdraws the service: it must not wait for bluetoothd, which may hang.
TEST_F(bluezService, withdrawingNeverWaitsForBluetoothd) {
  profileManager bluez(bus_.address());
  ASSERT_TRUE(bluez.ready());
  bluez.holdUnregister = true;
  serviceRegistry services;
  const btAddress at{0x0011223344AAull, 7};
  ASSERT_TRUE(services.publish(at).has_value());
  // Runs on another thread so that a withdraw that blocks shows up as a timeout instead of hanging
  // the test here.
  auto withdrawing = std::async(std::launch::async, [&] { return services.withdraw(at); });
  const bool returned = withdrawing.wait_for(5s) == std::future_status::ready;
  // EXPECT rather than ASSERT: returning early would skip the release, and the future's destructor
  // would wait for a withdraw that may be blocked.
  EXPECT_TRUE(eventually([&] { return bluez.calls().size() == 2; }));
  bluez.release();
  EXPECT_TRUE(returned) << "withdraw waited for bluetoothd's answer";
  EXPECT_TRUE(withdrawing.get().has_value());
}

// No profileManager is created, so nobody owns org.bluez on the private bus.
TEST_F(bluezService, withoutBluetoothdPublishingFails) {
  EXPECT_FALSE(bluezRunning());
  serviceRegistry services;
  auto published = services.publish({0x0011223344AAull, 6});
  ASSERT_FALSE(published.has_value());
  EXPECT_FALSE(published.error().text().empty());
}

}  // namespace
}  // namespace sail::testing
