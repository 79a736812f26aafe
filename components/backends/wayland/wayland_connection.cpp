// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The connection to the compositor and the globals the windows share.
#include "wayland_connection.h"

#include <libdecor.h>
#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "viewporter-client-protocol.h"
#include "wayland_errors.h"
#include "native_program.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
#if LINEDRAW_WAYLAND_FRACTIONAL_SCALE
#include "fractional-scale-v1-client-protocol.h"
#endif

namespace forms {

namespace {

// The shell asks now and then whether the program is alive.
void ping(void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }
const xdg_wm_base_listener kShellListener = {&ping};

// libwayland aborts the program when an event arrives whose listener slot is null, so the unused
// geometry event still needs a function.
void outputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    const char*, const char*, std::int32_t) {}

// libdecor reports its errors through this callback. The message is tested because adding a null
// pointer to a std::string is undefined.
void frameLibraryError(libdecor*, libdecor_error, const char* message) {
  waylandFatal(std::string("the window frame library failed: ") + (message ? message : "no reason given"));
}
libdecor_interface kFrameLibraryInterface = {&frameLibraryError, {}};

}  // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::open(std::string& error) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    error = std::string("cannot connect to the Wayland compositor \"") +
            (name && *name ? name : "wayland-0") + "\": " + std::strerror(errno);
    return nullptr;
  }
  // From here the object owns the display, so each early return below also disconnects through the
  // destructor. The constructor only sets up the registry listener; the globals arrive while the
  // round trips dispatch events.
  std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
  // The globals, then what the outputs say about themselves.
  if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0) {
    error = "the Wayland compositor closed the connection at once";
    return nullptr;
  }
  // Checked in this order, so only the first one lacking is named. compositor_ is also null when
  // the global is offered below version 4, and that is reported in the same words.
  const char* missing = !connection->compositor_ ? "wl_compositor"
                        : !connection->shm_      ? "wl_shm"
                        : !connection->shell_    ? "xdg_wm_base"
                                                 : nullptr;
  if (missing) {
    error = std::string("the Wayland compositor does not offer ") + missing;
    return nullptr;
  }
  return connection;
}

WaylandConnection::WaylandConnection(wl_display* display) : display_(display) {
  // A write to a compositor that has gone away must come back as an error
  // that the back end reports, not as a signal that ends the process
  // without a word.
  std::signal(SIGPIPE, SIG_IGN);
  // Both queues must exist before events are dispatched, because global() moves the seat to
  // seatQueue_ as soon as it binds it.
  bufferQueue_ = wl_display_create_queue(display_);
  seatQueue_ = wl_display_create_queue(display_);
  registry_ = wl_display_get_registry(display_);
  static const wl_registry_listener listener = {&WaylandConnection::global, &WaylandConnection::globalRemove};
  wl_registry_add_listener(registry_, &listener, this);
}

// The order matters. Fonts are opened with freetype_ and go before it; the proxies go before the
// queues they are assigned to, and the display goes last. Buffers made by WaylandBuffers sit on
// bufferQueue_ and use this connection, so they must be destroyed before it.
WaylandConnection::~WaylandConnection() {
  fonts_.clear();
  if (freetype_) FT_Done_FreeType(freetype_);
  if (frameLibrary_) libdecor_unref(frameLibrary_);
  for (Output& output : outputs_) wl_output_destroy(output.output);
#if LINEDRAW_WAYLAND_FRACTIONAL_SCALE
  if (fractionalScale_) wp_fractional_scale_manager_v1_destroy(fractionalScale_);
#endif
  if (viewporter_) wp_viewporter_destroy(viewporter_);
  if (decorations_) zxdg_decoration_manager_v1_destroy(decorations_);
  if (seat_) wl_seat_destroy(seat_);
  if (shell_) xdg_wm_base_destroy(shell_);
  if (shm_) wl_shm_destroy(shm_);
  if (compositor_) wl_compositor_destroy(compositor_);
  wl_registry_destroy(registry_);
  wl_event_queue_destroy(bufferQueue_);
  wl_event_queue_destroy(seatQueue_);
  // The destroy calls above only buffer their requests, so this sends them. It is tried once,
  // without the wait for a full socket that flush() would make.
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

void WaylandConnection::global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t version) {
  auto* self = static_cast<WaylandConnection*>(data);
  // Binds at the lower of the offered version and the one this code handles: with a limit of 3, an
  // offer of 6 binds 3 and an offer of 2 binds 2. Raising a limit can bring events that the
  // listener has no slot for.
  auto bind = [&](const wl_interface* type, std::uint32_t most) {
    return wl_registry_bind(registry, name, type, std::min(version, most));
  };
  std::string_view what = interface;
  if (what == wl_compositor_interface.name && !self->compositor_) {
    // damage_buffer came with version 4.
    if (version >= 4) self->compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (what == wl_shm_interface.name && !self->shm_) {
    self->shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (what == xdg_wm_base_interface.name && !self->shell_) {
    self->shell_ = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 3));
    xdg_wm_base_add_listener(self->shell_, &kShellListener, self);
  } else if (what == wl_seat_interface.name && !self->seat_) {
    // repeat_info came with version 4, release with 5.
    self->seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(self->seat_), self->seatQueue_);
  } else if (what == zxdg_decoration_manager_v1_interface.name && !self->decorations_) {
    self->decorations_ =
        static_cast<zxdg_decoration_manager_v1*>(bind(&zxdg_decoration_manager_v1_interface, 1));
  } else if (what == wp_viewporter_interface.name && !self->viewporter_) {
    self->viewporter_ = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
#if LINEDRAW_WAYLAND_FRACTIONAL_SCALE
  } else if (what == wp_fractional_scale_manager_v1_interface.name && !self->fractionalScale_) {
    self->fractionalScale_ =
        static_cast<wp_fractional_scale_manager_v1*>(bind(&wp_fractional_scale_manager_v1_interface, 1));
#endif
  } else if (what == wl_output_interface.name && version >= 2) {
    static const wl_output_listener listener = {&outputGeometry, &WaylandConnection::outputMode,
                                                &WaylandConnection::outputDone,
                                                &WaylandConnection::outputScaleChanged};
    // Version 2 has just the four events that the listener covers, "done" and "scale" among them.
    // Unlike the other globals, which keep the first one offered, every output is kept.
    auto* output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
    // The scale counts as 1 until the output says otherwise. The name is the registry's number, by
    // which globalRemove() finds the output again.
    self->outputs_.push_back(Output{name, output, 1});
    wl_output_add_listener(output, &listener, self);
  }
}

// Only outputs are followed here; the name of another kind of global matches no entry and changes
// nothing.
void WaylandConnection::globalRemove(void* data, wl_registry*, std::uint32_t name) {
  auto* self = static_cast<WaylandConnection*>(data);
  std::erase_if(self->outputs_, [&](const Output& o) {
    if (o.name != name) return false;
    wl_output_destroy(o.output);
    return true;
  });
}

void WaylandConnection::outputScaleChanged(void* data, wl_output* output, std::int32_t factor) {
  auto* self = static_cast<WaylandConnection*>(data);
  for (Output& o : self->outputs_)
    if (o.output == output && o.scale != std::max(1, factor)) {
      // Kept at 1 or more because lowestOutputHeight() divides by it. The change is only noted
      // here; the watchers hear of it from outputDone().
      o.scale = std::max(1, factor);
      self->scalesChanged_ = true;
    }
}

void WaylandConnection::outputMode(void* data, wl_output* output, std::uint32_t flags, std::int32_t,
                                   std::int32_t height, std::int32_t) {
  // An output may also describe modes it is not using, and their heights must not replace the
  // current one's.
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  for (Output& o : static_cast<WaylandConnection*>(data)->outputs_)
    if (o.output == output) o.height = std::max(0, height);
}

// An output's changes come as one, ended by "done".
void WaylandConnection::outputDone(void* data, wl_output*) {
  auto* self = static_cast<WaylandConnection*>(data);
  // Clears the mark before the watchers run. A "done" that ends only a mode change tells nobody.
  if (!std::exchange(self->scalesChanged_, false)) return;
  // A watcher may add or remove watchers while it is being told, which would upset a loop over the
  // member itself. The copy keeps the loop valid, and the search skips a watcher removed
  // meanwhile, whose pointer may no longer be good. One added meanwhile waits for the next change.
  std::vector<WaylandScaleWatcher*> watchers = self->scaleWatchers_;
  for (WaylandScaleWatcher* watcher : watchers)
    if (std::find(self->scaleWatchers_.begin(), self->scaleWatchers_.end(), watcher) !=
        self->scaleWatchers_.end())
      watcher->outputScalesChanged();
}

int WaylandConnection::outputScale(wl_output* output) const {
  for (const Output& o : outputs_)
    if (o.output == output) return o.scale;
  return 1;
}

int WaylandConnection::largestScale() const {
  int scale = 1;
  for (const Output& o : outputs_) scale = std::max(scale, o.scale);
  return scale;
}

int WaylandConnection::lowestOutputHeight() const {
  // Zero stands for "none found yet", so outputs without a height are passed over. With heights of
  // 1200 at scale 1 and 2160 at scale 2, the candidates are 1200 and 1080, and 1080 is returned.
  int lowest = 0;
  for (const Output& o : outputs_)
    if (o.height > 0 && (lowest == 0 || o.height / o.scale < lowest)) lowest = o.height / o.scale;
  return lowest;
}

libdecor* WaylandConnection::frameLibrary() {
  if (!frameLibrary_) {
    frameLibrary_ = libdecor_new(display_, &kFrameLibraryInterface);
    if (!frameLibrary_) waylandFatal("cannot start the window frame library (libdecor)");
  }
  return frameLibrary_;
}

void WaylandConnection::flush() {
  // With EAGAIN the unsent requests stay buffered, so the loop waits for room and tries again. A
  // signal that interrupts poll() just leads to another try.
  while (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) waylandConnectionLost(display_);
    // The socket is full: wait until the compositor has read some.
    pollfd fd{wl_display_get_fd(display_), POLLOUT, 0};
    if (poll(&fd, 1, -1) < 0 && errno != EINTR) waylandConnectionLost(display_);
  }
}

void WaylandConnection::waitForBuffers() {
  flush();
  // Blocks until at least one event on this queue has been handled, which runs
  // WaylandBuffers::released(). Events for other queues may be read meanwhile but stay queued. All
  // windows' buffers share the queue, so the release may be another window's, and freeBuffer()
  // therefore looks again after each wait.
  if (wl_display_dispatch_queue(display_, bufferQueue_) < 0) waylandConnectionLost(display_);
}

WaylandFont* WaylandConnection::font(int pixelSize) {
  auto it = fonts_.find(pixelSize);
  if (it != fonts_.end()) return it->second.get();
  if (!freetype_ && FT_Init_FreeType(&freetype_) != 0) freetype_ = nullptr;
  // A failed open is stored as null too, so the same missing size is not searched for again. The
  // map keeps ownership, and its entries last until the destructor, so callers may hold the
  // pointer while the connection lives.
  WaylandFont* font = fonts_.emplace(pixelSize, WaylandFont::open(freetype_, pixelSize)).first->second.get();
  // One message serves for all sizes: a second missing size is not reported.
  if (!font && !fontMissingSaid_) {
    fontMissingSaid_ = true;
    std::fprintf(stderr, "%s: no sans-serif font of %d pixels; captions are not drawn\n",
                 nativeProgramName().c_str(), pixelSize);
  }
  return font;
}

}  // namespace forms
