// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The pointer and the keyboard.
#include "wayland_seat.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>

#include "wayland_event_loop.h"

namespace forms {

// The listeners are the class's own static functions, so they are set up
// by a friend.
struct WaylandSeatListeners {
  // The tables are defined at the end of the file. libwayland keeps a pointer to a listener and
  // makes no copy of it, so they have static storage and outlive every proxy they are set on.
  static const wl_seat_listener seat;
  static const wl_pointer_listener pointer;
  static const wl_keyboard_listener keyboard;
};

// Sets up the xkb context and the timer first, because the last line can already run
// capabilities(), which uses this object.
WaylandSeat::WaylandSeat(WaylandConnection& connection, WaylandEventLoop& loop)
    : connection_(connection), loop_(loop) {
  xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  // Non-blocking, so that repeatDue() returns at once when the timer was disarmed or set again
  // after the loop saw it ready.
  repeatFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  // The listener has to be in place before the dispatch below, since libwayland drops events of a
  // proxy that has none.
  wl_seat_add_listener(connection_.seat(), &WaylandSeatListeners::seat, this);
  // What the seat said while nobody listened, then its events with the rest.
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(connection_.seat()), nullptr);
  // Events already queued stay on the old queue when the proxy moves, so they are dispatched from
  // there. The move comes first because the pointer and keyboard made in capabilities() inherit
  // the seat's queue, which must by then be the default one.
  wl_display_dispatch_queue_pending(connection_.display(), connection_.seatQueue());
}

WaylandSeat::~WaylandSeat() {
  if (pointer_) wl_pointer_release(pointer_);
  if (keyboard_) wl_keyboard_release(keyboard_);
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (xkb_) xkb_context_unref(xkb_);
  if (repeatFd_ >= 0) close(repeatFd_);
}

void WaylandSeat::name(void*, wl_seat*, const char*) {}

// Each event carries the whole set of capabilities, not a change, so the set is compared with the
// objects held: one is made only when it is missing and released only when its device has gone.
void WaylandSeat::capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
  auto* self = static_cast<WaylandSeat*>(data);
  bool pointer = caps & WL_SEAT_CAPABILITY_POINTER, keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
  if (pointer && !self->pointer_) {
    self->pointer_ = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(self->pointer_, &WaylandSeatListeners::pointer, self);
  } else if (!pointer && self->pointer_) {
    // Told before pointerSurface_ is cleared, because pointerTarget() finds the window through it.
    if (WaylandInputWindow* w = self->pointerTarget()) w->pointerLeft();
    wl_pointer_release(self->pointer_);
    self->pointer_ = nullptr;
    self->pointerSurface_ = nullptr;
  }
  if (keyboard && !self->keyboard_) {
    self->keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(self->keyboard_, &WaylandSeatListeners::keyboard, self);
  } else if (!keyboard && self->keyboard_) {
    self->stopRepeat();
    // Looked up directly and not through keyboardTarget(), so the window drops its held keys even
    // while a message box keeps input from it.
    if (WaylandInputWindow* w = self->loop_.window(self->keyboardSurface_)) w->keyboardLeft();
    wl_keyboard_release(self->keyboard_);
    self->keyboard_ = nullptr;
    self->keyboardSurface_ = nullptr;
  }
}

// Must be called when a surface is destroyed: the pointers here are lookup keys, and a later
// surface could be given the same address.
void WaylandSeat::forget(wl_surface* surface) {
  if (pointerSurface_ == surface) pointerSurface_ = nullptr;
  if (keyboardSurface_ == surface) {
    keyboardSurface_ = nullptr;
    stopRepeat();
  }
}

// Worked out anew for each event, so a message box that opens or closes takes effect with the next
// one, without a new enter from the compositor.
WaylandInputWindow* WaylandSeat::pointerTarget() const {
  WaylandInputWindow* w = loop_.window(pointerSurface_);
  return w && loop_.takesInput(w) ? w : nullptr;
}

WaylandInputWindow* WaylandSeat::keyboardTarget() const {
  WaylandInputWindow* w = loop_.window(keyboardSurface_);
  return w && loop_.takesInput(w) ? w : nullptr;
}

// The pointer's position comes in the surface's coordinates, which are the
// program's pixels (a scale only changes the buffer's).
void WaylandSeat::pointerEnter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, std::int32_t x,
                               std::int32_t y) {
  auto* self = static_cast<WaylandSeat*>(data);
  // Recorded even when the window takes no input now, since motion and button events name no
  // surface and rely on this one later.
  self->pointerSurface_ = surface;
  if (WaylandInputWindow* w = self->pointerTarget())
    w->pointerMoved(wl_fixed_to_double(x), wl_fixed_to_double(y));
}

void WaylandSeat::pointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface) {
  auto* self = static_cast<WaylandSeat*>(data);
  // The surface is null when it was destroyed on our side before the event was dispatched; that
  // still counts as leaving.
  if (surface && surface != self->pointerSurface_) return;
  if (WaylandInputWindow* w = self->pointerTarget()) w->pointerLeft();
  self->pointerSurface_ = nullptr;
}

// Coordinates are wl_fixed_t, in 256ths: 2560 is 10.0.
void WaylandSeat::pointerMotion(void* data, wl_pointer*, std::uint32_t, std::int32_t x, std::int32_t y) {
  auto* self = static_cast<WaylandSeat*>(data);
  if (WaylandInputWindow* w = self->pointerTarget())
    w->pointerMoved(wl_fixed_to_double(x), wl_fixed_to_double(y));
}

void WaylandSeat::pointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                                std::uint32_t state) {
  auto* self = static_cast<WaylandSeat*>(data);
  // The event has no position; the window uses the one from its last pointerMoved().
  if (button != BTN_LEFT) return;
  if (WaylandInputWindow* w = self->pointerTarget())
    w->pointerButton(state == WL_POINTER_BUTTON_STATE_PRESSED);
}

// The descriptor is ours to close, on every path. A keymap that cannot be mapped or compiled
// leaves the previous one in use.
void WaylandSeat::keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                         std::uint32_t size) {
  auto* self = static_cast<WaylandSeat*>(data);
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
    close(fd);
    return;
  }
  // A private mapping, as the protocol demands from wl_keyboard version 7; it stays valid after
  // the descriptor is closed.
  void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (text == MAP_FAILED) return;
  // The size counts the terminating null, which is left out here; the check for 0 above keeps the
  // subtraction from wrapping.
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(self->xkb_, static_cast<const char*>(text), size - 1,
                                                  XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  if (!keymap) return;
  if (self->state_) xkb_state_unref(self->state_);
  if (self->keymap_) xkb_keymap_unref(self->keymap_);
  self->keymap_ = keymap;
  // The new state has no modifiers set until the next modifiers() event.
  self->state_ = xkb_state_new(keymap);
}

void WaylandSeat::keyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
  // Keys already down when the keyboard comes are not pressed here.
  static_cast<WaylandSeat*>(data)->keyboardSurface_ = surface;
}

void WaylandSeat::keyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
  auto* self = static_cast<WaylandSeat*>(data);
  // The held key's release will not come to this surface, so nothing else would end the repeat.
  self->stopRepeat();
  // Told whether or not a box is open: a key held in the window goes
  // elsewhere now.
  if (WaylandInputWindow* w = self->loop_.window(surface)) w->keyboardLeft();
  self->keyboardSurface_ = nullptr;
}

void WaylandSeat::sendKey(std::uint32_t code, bool press, bool repeat) {
  if (!state_) return;
  WaylandInputWindow* w = keyboardTarget();
  if (!w) return;
  xkb_keycode_t keycode = code + 8;  // evdev's codes are X's less 8
  // The symbol depends on the modifiers and layout of the moment: Tab with Shift usually comes as
  // ISO_Left_Tab, which the window's key() also accepts.
  xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, keycode);
  // Compared with 0 because the call returns -1 when the keymap has no such modifier.
  bool alt = xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
  bool shift = xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0;
  w->key(sym, press, repeat, alt, shift);
}

void WaylandSeat::key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                      std::uint32_t state) {
  auto* self = static_cast<WaylandSeat*>(data);
  bool press = state == WL_KEYBOARD_KEY_STATE_PRESSED;
  if (press) {
    // The latest repeating key takes the timer over. A key that does not repeat, such as Shift,
    // leaves an earlier key's repeat running.
    if (self->keymap_ && self->repeatRate_ > 0 && xkb_keymap_key_repeats(self->keymap_, key + 8)) {
      self->repeatKey_ = key;
      itimerspec t{};
      // With the defaults, a delay of 600 ms and a rate of 25, the first repeat comes after
      // 600,000,000 ns and the next ones every 40,000,000 ns.
      t.it_value.tv_sec = self->repeatDelay_ / 1000;
      t.it_value.tv_nsec = long(self->repeatDelay_ % 1000) * 1000000L;
      t.it_interval.tv_nsec = 1000000000L / self->repeatRate_;
      // A first expiry of zero would disarm the timer, so a delay of 0 becomes one nanosecond.
      if (t.it_value.tv_sec == 0 && t.it_value.tv_nsec == 0) t.it_value.tv_nsec = 1;
      timerfd_settime(self->repeatFd_, 0, &t, nullptr);
    }
  } else if (key == self->repeatKey_) {
    self->stopRepeat();
  }
  self->sendKey(key, press, false);
}

// The compositor is the only source of the modifier state; sendKey() just reads it. The group goes
// in as the locked layout, with the depressed and latched layouts 0.
void WaylandSeat::modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                            std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
  auto* self = static_cast<WaylandSeat*>(data);
  if (self->state_) xkb_state_update_mask(self->state_, depressed, latched, locked, 0, 0, group);
}

// A rate of 0 means no repeat, and negative values are taken as 0. A new rate or delay applies
// from the next press, as a running timer is not set again.
void WaylandSeat::repeatInfo(void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
  auto* self = static_cast<WaylandSeat*>(data);
  self->repeatRate_ = std::max(0, rate);
  self->repeatDelay_ = std::max(0, delay);
  if (self->repeatRate_ == 0) self->stopRepeat();
}

void WaylandSeat::repeatDue() {
  std::uint64_t expirations = 0;
  // Reading also clears the timer's readiness, without which the loop's wait would wake again at
  // once. The count is not used: three missed expirations still give one press.
  if (read(repeatFd_, &expirations, sizeof expirations) != sizeof expirations) return;
  // Late wake-ups do not pile up as a burst of presses.
  if (repeatKey_) sendKey(repeatKey_, true, true);
}

// A zeroed it_value disarms the timer. Calling this with nothing repeating changes nothing.
void WaylandSeat::stopRepeat() {
  repeatKey_ = 0;
  itimerspec off{};
  timerfd_settime(repeatFd_, 0, &off, nullptr);
}

// Entries go by position, in the order of the protocol's events. libwayland aborts on an event
// whose entry is null, so even name() needs its empty handler.
const wl_seat_listener WaylandSeatListeners::seat = {&WaylandSeat::capabilities, &WaylandSeat::name};

// Axis events are ignored but still need handlers. The table ends before axis_value120, which
// wl_pointer has from version 8, so the seat must be bound below that version.
const wl_pointer_listener WaylandSeatListeners::pointer = {
    &WaylandSeat::pointerEnter,
    &WaylandSeat::pointerLeave,
    &WaylandSeat::pointerMotion,
    &WaylandSeat::pointerButton,
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},  // axis
    [](void*, wl_pointer*) {},                                            // frame
    [](void*, wl_pointer*, std::uint32_t) {},                             // axis source
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},              // axis stop
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},               // axis discrete
};

// The last entry, repeatInfo, is sent from wl_keyboard version 4; below that the default rate and
// delay stay.
const wl_keyboard_listener WaylandSeatListeners::keyboard = {
    &WaylandSeat::keymap, &WaylandSeat::keyboardEnter, &WaylandSeat::keyboardLeave,
    &WaylandSeat::key,    &WaylandSeat::modifiers,     &WaylandSeat::repeatInfo,
};

}  // namespace forms
