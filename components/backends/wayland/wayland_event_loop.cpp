// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The event loop: a wait on the compositor's connection and on the held
// key's repeat timer, the events read and dispatched.
#include "wayland_event_loop.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>

#include "wayland_errors.h"
#include "wayland_seat.h"

namespace forms {

WaylandEventLoop::WaylandEventLoop(WaylandConnection& connection) : connection_(connection) {
  if (connection_.seat()) seat_ = std::make_unique<WaylandSeat>(connection_, *this);
}

WaylandEventLoop::~WaylandEventLoop() = default;

void WaylandEventLoop::addWindow(wl_surface* surface, WaylandInputWindow& window) {
  targets_.push_back(Target{surface, &window});
}

void WaylandEventLoop::removeWindow(wl_surface* surface) {
  if (seat_) seat_->forget(surface);
  std::erase_if(targets_, [&](const Target& t) { return t.surface == surface; });
}

WaylandInputWindow* WaylandEventLoop::window(wl_surface* surface) const {
  for (const Target& t : targets_)
    if (t.surface == surface) return t.window;
  return nullptr;
}

bool WaylandEventLoop::hasWindow(const WaylandInputWindow* window) const {
  return std::any_of(targets_.begin(), targets_.end(), [&](const Target& t) { return t.window == window; });
}

void WaylandEventLoop::dispatchOnce() {
  wl_display* d = connection_.display();
  // What was read before (with another queue's events) comes first.
  if (wl_display_dispatch_queue_pending(d, connection_.bufferQueue()) < 0 ||
      wl_display_dispatch_pending(d) < 0)
    waylandConnectionLost(d);
  while (wl_display_prepare_read(d) != 0)
    if (wl_display_dispatch_pending(d) < 0) waylandConnectionLost(d);
  connection_.flush();
  // The accessibility bus's descriptors, and the session bus's, join this
  // wait.
  std::vector<pollfd> fds{{wl_display_get_fd(d), POLLIN, 0}, {seat_ ? seat_->repeatFd() : -1, POLLIN, 0}};
  int timeout = -1;
  bool accessible = accessibility_ && accessibility_->waiting();
  if (accessible) accessibility_->prepare(fds, timeout);
  int ready = poll(fds.data(), nfds_t(fds.size()), timeout);
  if (ready < 0) {
    wl_display_cancel_read(d);
    if (errno != EINTR) waylandConnectionLost(d);
    return;
  }
  if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
    if (wl_display_read_events(d) < 0) waylandConnectionLost(d);
  } else {
    wl_display_cancel_read(d);
  }
  // The accessibility buses' answers before the window's events: an event
  // may run a loop of its own (a message box), whose waits prepare the
  // buses again, so that after it this wait's descriptors would no longer
  // be the ones the buses asked for.
  if (accessible) accessibility_->dispatch(fds, 2);
  if (wl_display_dispatch_queue_pending(d, connection_.bufferQueue()) < 0 ||
      wl_display_dispatch_pending(d) < 0)
    waylandConnectionLost(d);
  if (seat_ && (fds[1].revents & POLLIN)) seat_->repeatDue();
}

}  // namespace forms
