// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// The desktop's word on assistive technology, read from the session bus
// with libdbus (accessibility_status.h): whether the accessibility bus's
// launcher is there (org.a11y.Bus has an owner) and whether its
// org.a11y.Status says that assistive technology is on, and the signals
// that tell when either changes. Nothing is asked of org.a11y.Bus while it
// has no owner, and no call may start it (NO_AUTO_START): on a desktop
// without assistive technology the program starts nothing.
#include <dbus/dbus.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "accessibility_status.h"

namespace forms {

namespace {

constexpr char kBus[] = "org.a11y.Bus";
constexpr char kPath[] = "/org/a11y/bus";
constexpr char kStatus[] = "org.a11y.Status";

class DbusStatus final : public AccessibilityStatus {
 public:
  explicit DbusStatus(DBusConnection* connection) : connection_(connection) {}
  ~DbusStatus() override {
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
  }

  // The signals first, then the state: a change in between is not lost.
  bool start() {
    DBusError error;
    dbus_error_init(&error);
    dbus_bus_add_match(connection_,
                       "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                       "member='NameOwnerChanged',arg0='org.a11y.Bus'",
                       &error);
    if (!dbus_error_is_set(&error))
      dbus_bus_add_match(connection_,
                         "type='signal',interface='org.freedesktop.DBus.Properties',"
                         "member='PropertiesChanged',path='/org/a11y/bus',arg0='org.a11y.Status'",
                         &error);
    if (dbus_error_is_set(&error)) {
      dbus_error_free(&error);
      return false;
    }
    owned_ = dbus_bus_name_has_owner(connection_, kBus, nullptr);
    if (owned_) readStatus();
    return true;
  }

  bool wanted() const override { return owned_ && (enabled_ || screenReader_); }

  void prepare(std::vector<pollfd>& fds, int& timeout) override {
    int fd = -1;
    dbus_connection_get_unix_fd(connection_, &fd);
    fds.push_back(pollfd{fd, POLLIN, 0});
    if (dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_DATA_REMAINS) timeout = 0;
  }

  void dispatch(const std::vector<pollfd>&, std::size_t) override {
    // Reads what came without blocking; a lost session bus leaves the
    // state as it was.
    dbus_connection_read_write(connection_, 0);
    while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
      if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) ownerChanged(message);
      else if (dbus_message_is_signal(message, DBUS_INTERFACE_PROPERTIES, "PropertiesChanged"))
        readProperties(message);
      dbus_message_unref(message);
    }
  }

 private:
  void ownerChanged(DBusMessage* message) {
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before,
                               DBUS_TYPE_STRING, &after, DBUS_TYPE_INVALID) ||
        std::strcmp(name, kBus) != 0)
      return;
    owned_ = *after != '\0';
    enabled_ = screenReader_ = false;
    if (owned_) readStatus();
  }

  // org.freedesktop.DBus.Properties.GetAll on the launcher.
  void readStatus() {
    DBusMessage* call = dbus_message_new_method_call(kBus, kPath, DBUS_INTERFACE_PROPERTIES, "GetAll");
    if (!call) return;
    const char* interface = kStatus;
    dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID);
    dbus_message_set_auto_start(call, FALSE);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call, 5000, nullptr);
    dbus_message_unref(call);
    if (!reply) return;
    DBusMessageIter it;
    if (dbus_message_iter_init(reply, &it)) readDictionary(it);
    dbus_message_unref(reply);
  }

  // PropertiesChanged: (interface, changed properties, invalidated ones).
  void readProperties(DBusMessage* message) {
    DBusMessageIter it;
    if (!dbus_message_iter_init(message, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING)
      return;
    const char* interface = nullptr;
    dbus_message_iter_get_basic(&it, &interface);
    if (std::strcmp(interface, kStatus) != 0 || !dbus_message_iter_next(&it)) return;
    readDictionary(it);
  }

  // a{sv}: the booleans it knows.
  void readDictionary(DBusMessageIter& it) {
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return;
    DBusMessageIter entries;
    dbus_message_iter_recurse(&it, &entries);
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entries)) {
      DBusMessageIter entry, value;
      dbus_message_iter_recurse(&entries, &entry);
      if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
      const char* name = nullptr;
      dbus_message_iter_get_basic(&entry, &name);
      if (!dbus_message_iter_next(&entry) || dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT)
        continue;
      dbus_message_iter_recurse(&entry, &value);
      if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_BOOLEAN) continue;
      dbus_bool_t on = FALSE;
      dbus_message_iter_get_basic(&value, &on);
      if (std::strcmp(name, "IsEnabled") == 0) enabled_ = on;
      if (std::strcmp(name, "ScreenReaderEnabled") == 0) screenReader_ = on;
    }
  }

  DBusConnection* connection_;
  bool owned_ = false, enabled_ = false, screenReader_ = false;
};

}  // namespace

}  // namespace forms

// The module's one entry (accessibility_status.h): nothing without a
// session bus.
extern "C" __attribute__((visibility("default"))) forms::AccessibilityStatus* linedraw_status_open(
    const char* address) {
  DBusConnection* connection = dbus_connection_open_private(address, nullptr);
  if (!connection) return nullptr;
  // Its loss is no reason for the program to end.
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  if (!dbus_bus_register(connection, nullptr)) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return nullptr;
  }
  auto status = std::make_unique<forms::DbusStatus>(connection);
  if (!status->start()) return nullptr;
  return status.release();
}
