/*
 * Publishes and withdraws service records by calling BlueZ over the system bus. publish opens a
 * connection for the channel and keeps it in open_; withdraw moves it out of the map to the
 * worker, which unregisters the profile and closes the connection. The mutex guards the map, while
 * the calls to BlueZ run outside it.
 */
#include "bluetooth/service_linux.h"

#include <systemd/sd-bus.h>

#include <cstdio>

#include "bluetooth/socket_address.h"

namespace sail {
namespace {

constexpr const char* bluez = "org.bluez";
constexpr const char* manager = "/org/bluez";
constexpr const char* managerInterface = "org.bluez.ProfileManager1";

error busError(int code, const sd_bus_error& e, const char* operation) {
  if (sd_bus_error_is_set(&e) && e.message != nullptr) {
    // The service's own message; the method's name stays out of what the user reads.
    return {errorKind::plain, e.message, 0, operation};
  }
  return osError(-code, operation);
}

status registerProfile(sd_bus* bus, std::uint32_t channel) {
  sd_bus_error e{};  // the same as SD_BUS_ERROR_NULL, without its C compound literal
  const std::string path = profilePath(channel);
  const std::string record = serviceRecordXml(channel);
  // The variadic arguments must follow the signature: path, class, then 4 entries of key, type and
  // value. Adding an option means raising the 4, or sd-bus misreads the list.
  const int r = sd_bus_call_method(bus, bluez, manager, managerInterface, "RegisterProfile", &e,
                                   nullptr, "osa{sv}", path.c_str(), serviceClassText, 4, "Name",
                                   "s", serviceName, "Role", "s", "server", "RequireAuthentication",
                                   "b", 1, "ServiceRecord", "s", record.c_str());
  status out;
  if (r < 0) out = fail(busError(r, e, "RegisterProfile"));
  // Freed only after busError has read the message.
  sd_bus_error_free(&e);
  return out;
}

void unregisterProfile(sd_bus* bus, std::uint32_t channel) {
  const std::string path = profilePath(channel);
  (void)sd_bus_call_method(bus, bluez, manager, managerInterface, "UnregisterProfile", nullptr,
                           nullptr, "o", path.c_str());
}

}  // namespace

std::string serviceRecordXml(std::uint32_t channel) {
  char out[1024];
  // Channel 3 is written as 0x03. The texts go in unescaped, so they must hold no XML markup, and
  // a record over 1023 characters would be cut off.
  std::snprintf(out, sizeof out,
                "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"
                "<record>"
                "<attribute id=\"0x0001\"><sequence><uuid value=\"%s\" /></sequence></attribute>"
                "<attribute id=\"0x0004\"><sequence>"
                "<sequence><uuid value=\"0x0100\" /></sequence>"
                "<sequence><uuid value=\"0x0003\" /><uint8 value=\"0x%02x\" /></sequence>"
                "</sequence></attribute>"
                "<attribute id=\"0x0005\"><sequence><uuid value=\"0x1002\" /></sequence>"
                "</attribute>"
                "<attribute id=\"0x0100\"><text value=\"%s\" /></attribute>"
                "</record>",
                serviceClassText, static_cast<unsigned>(channel), serviceName);
  return out;
}

std::string profilePath(std::uint32_t channel) {
  return "/org/sailcourier/rfcomm" + std::to_string(channel);
}

bool bluezRunning() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return false;
  sd_bus_message* reply = nullptr;
  int owned = 0;
  // Asks the bus itself, not bluetoothd, so a hung service can't hold up the answer. A failure on
  // the way leaves owned at 0 and reads as not running.
  const int r =
      sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s", bluez);
  if (r >= 0) (void)sd_bus_message_read(reply, "b", &owned);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return owned != 0;
}

serviceRegistry::~serviceRegistry() {
  for (auto& [channel, bus] : open_) {
    unregisterProfile(bus, channel);
    sd_bus_flush_close_unref(bus);
  }
}

status serviceRegistry::publish(btAddress at) {
  sd_bus* bus = nullptr;
  if (const int r = sd_bus_open_system(&bus); r < 0) return fail(osError(-r, "sd_bus_open_system"));
  // Done before taking the lock, since the call waits for bluetoothd.
  if (auto registered = registerProfile(bus, at.port); !registered) {
    sd_bus_flush_close_unref(bus);
    return registered;
  }
  std::lock_guard l(mu_);
  // Publishing a channel again replaces its connection; the old one is closed here, before the map
  // loses its pointer.
  if (auto old = open_.find(at.port); old != open_.end()) sd_bus_flush_close_unref(old->second);
  open_[at.port] = bus;
  return {};
}

status serviceRegistry::withdraw(btAddress at) {
  std::lock_guard l(mu_);
  auto found = open_.find(at.port);
  if (found == open_.end()) return {};
  // The task gets copies, as the erase below invalidates found. The lock is held until the entry
  // is gone, so no other call can pick up a connection the worker may already have closed.
  leaving_.post([channel = found->first, bus = found->second] {
    unregisterProfile(bus, channel);
    sd_bus_flush_close_unref(bus);
  });
  open_.erase(found);
  return {};
}

}  // namespace sail
