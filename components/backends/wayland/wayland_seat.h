// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The seat of the Wayland back end: the pointer and the keyboard.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>

#include "wayland_connection.h"

struct wl_keyboard;
struct wl_array;
struct wl_pointer;
struct wl_seat;
struct wl_surface;

namespace forms {

class WaylandEventLoop;
class WaylandInputWindow;

// The pointer and the keyboard of the compositor's seat, as they come and
// go. Keys are read through the keymap the compositor sends (xkbcommon);
// a held key repeats at the compositor's rate and delay, as presses marked
// as repeats. Each event goes to the window of the surface it is for,
// unless a message box is open and it is not the box.
class WaylandSeat {
 public:
  WaylandSeat(WaylandConnection& connection, WaylandEventLoop& loop);
  ~WaylandSeat();
  WaylandSeat(const WaylandSeat&) = delete;
  WaylandSeat& operator=(const WaylandSeat&) = delete;

  // The held key's repeat timer, for the loop's wait, and its expiry.
  int repeatFd() const { return repeatFd_; }
  void repeatDue();
  // A surface of ours goes: nothing more is sent to its window.
  void forget(wl_surface* surface);

 private:
  friend struct WaylandSeatListeners;
  static void capabilities(void* data, wl_seat* seat, std::uint32_t caps);
  static void name(void* data, wl_seat* seat, const char* name);
  static void pointerEnter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, std::int32_t x,
                           std::int32_t y);
  static void pointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface);
  static void pointerMotion(void* data, wl_pointer*, std::uint32_t, std::int32_t x, std::int32_t y);
  static void pointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                            std::uint32_t state);
  static void keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size);
  static void keyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*);
  static void keyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface);
  static void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                  std::uint32_t state);
  static void modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                        std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
  static void repeatInfo(void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay);

  // The window that takes the pointer's or the keyboard's events now.
  WaylandInputWindow* pointerTarget() const;
  WaylandInputWindow* keyboardTarget() const;
  void sendKey(std::uint32_t code, bool press, bool repeat);
  void stopRepeat();

  WaylandConnection& connection_;
  WaylandEventLoop& loop_;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  wl_surface* pointerSurface_ = nullptr;
  wl_surface* keyboardSurface_ = nullptr;
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  int repeatFd_ = -1;
  std::int32_t repeatRate_ = 25, repeatDelay_ = 600;  // until the compositor says
  std::uint32_t repeatKey_ = 0;                       // the evdev code of the key repeating, 0 for none
};

}  // namespace forms
