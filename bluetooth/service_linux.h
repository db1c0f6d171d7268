// The transfer service in BlueZ's service records. Each listener's record is a profile registered
// with org.bluez.ProfileManager1 on the system bus for as long as the listener is open.
//
// The profile carries a complete service record naming our channel and no Channel option, so
// bluetoothd publishes the record without opening a listening socket of its own: the listener
// keeps owning its socket (Accept, a Close that ends a waiting Accept, Addr with the real
// channel) and BlueZ never hands connections over through Profile1.NewConnection.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "base/error.h"
#include "base/serial_worker.h"
#include "bluetooth/address.h"

struct sd_bus;

namespace sail {

// The SDP record of the service on `channel`, in BlueZ's XML form.
[[nodiscard]] std::string serviceRecordXml(std::uint32_t channel);
// The object path under which the profile for `channel` is registered.
[[nodiscard]] std::string profilePath(std::uint32_t channel);

// True when bluetoothd is on the system bus; without it no service can be published.
[[nodiscard]] bool bluezRunning();

class serviceRegistry {
 public:
  serviceRegistry() = default;
  ~serviceRegistry();
  serviceRegistry(const serviceRegistry&) = delete;
  serviceRegistry& operator=(const serviceRegistry&) = delete;

  // Registers the profile for `at`; the bus connection stays open until `withdraw`, because
  // bluetoothd drops the profiles of a client that leaves the bus.
  [[nodiscard]] status publish(btAddress at);
  // Unregisters the profile for `at` on a task of the registry's own, so that a listener's Close
  // never waits for the bus (a hung bluetoothd holds a call for the bus's whole time-out).
  status withdraw(btAddress at);

 private:
  std::mutex mu_;
  std::map<std::uint32_t, sd_bus*> open_;  // by channel
  serialWorker leaving_;                   // unregisters withdrawn profiles
};

}  // namespace sail
