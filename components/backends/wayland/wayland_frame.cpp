// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The xdg top-level of a window, with its frame drawn by the compositor or
// by libdecor.
#include "wayland_frame.h"

#include <libdecor.h>
#include <wayland-client.h>

#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace forms {

// Gives a surface its top-level role by one of two routes, chosen once in the WaylandFrame
// constructor: plain xdg-shell where the connection has a decoration manager, libdecor elsewhere.
// These static callbacks get the WaylandFrame back as their data pointer. On either route a
// configure ends in onConfigure, which tells the window to draw, and a close ends in
// closeRequested. On the xdg-shell route size and state arrive first and wait in the pending
// members until the surface's own configure applies them.
struct WaylandFrameListeners {
  static void surfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto* self = static_cast<WaylandFrame*>(data);
    // The acknowledgement has to come before the commit that answers this configure, and
    // onConfigure has the window draw and commit.
    xdg_surface_ack_configure(surface, serial);
    self->onConfigure(self->pendingWidth_, self->pendingHeight_, self->pendingActive_);
  }
  static void toplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                                wl_array* states) {
    auto* self = static_cast<WaylandFrame*>(data);
    self->pendingWidth_ = width;
    self->pendingHeight_ = height;
    // Each configure lists the full set of states, so a window whose list lacks ACTIVATED has
    // become inactive.
    self->pendingActive_ = false;
    // The array's size is in bytes, hence the comparison as char pointers: a size of 8 is two
    // states.
    for (auto* s = static_cast<std::uint32_t*>(states->data);
         reinterpret_cast<char*>(s) < static_cast<char*>(states->data) + states->size; ++s)
      if (*s == XDG_TOPLEVEL_STATE_ACTIVATED) self->pendingActive_ = true;
  }
  static void toplevelClose(void* data, xdg_toplevel*) {
    static_cast<WaylandFrame*>(data)->events_.closeRequested();
  }
  static void decorationConfigure(void*, zxdg_toplevel_decoration_v1*, std::uint32_t) {}

  static void libdecorConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
    auto* self = static_cast<WaylandFrame*>(data);
    int width = 0, height = 0;
    // Fails when the configuration carries no content size; the size given to the constructor then
    // stands in, so the window is not handed 0 as it can be on the xdg-shell route.
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height)) {
      width = self->width_;
      height = self->height_;
    }
    libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
    libdecor_configuration_get_window_state(configuration, &state);
    libdecor_state* size = libdecor_state_new(width, height);
    // Committing with the configuration also acknowledges it, so this too precedes the window's
    // drawing. The state object is only needed for this call.
    libdecor_frame_commit(frame, size, configuration);
    libdecor_state_free(size);
    self->onConfigure(width, height, state & LIBDECOR_WINDOW_STATE_ACTIVE);
  }
  static void libdecorClose(libdecor_frame*, void* data) {
    static_cast<WaylandFrame*>(data)->events_.closeRequested();
  }
  // libdecor asks for this when changes to its frame take effect only with a commit of the content
  // surface.
  static void libdecorCommit(libdecor_frame*, void* data) {
    wl_surface_commit(static_cast<WaylandFrame*>(data)->surface_);
  }
  static void libdecorDismissPopup(libdecor_frame*, const char*, void*) {}

  static constexpr xdg_surface_listener surface = {&surfaceConfigure};
  static constexpr xdg_toplevel_listener toplevel = {&toplevelConfigure, &toplevelClose};
  static constexpr zxdg_toplevel_decoration_v1_listener decoration = {&decorationConfigure};
  // Not const like the others, because libdecor_decorate takes a pointer to a mutable interface.
  static libdecor_frame_interface frame;
};

libdecor_frame_interface WaylandFrameListeners::frame = {&WaylandFrameListeners::libdecorConfigure,
                                                         &WaylandFrameListeners::libdecorClose,
                                                         &WaylandFrameListeners::libdecorCommit,
                                                         &WaylandFrameListeners::libdecorDismissPopup,
                                                         {}};

WaylandFrame::WaylandFrame(WaylandConnection& connection, wl_surface* surface, WaylandFrameEvents& events,
                           const std::string& title, WaylandFrame* parent, bool fixedSize, int width,
                           int height)
    : connection_(connection), surface_(surface), events_(events), width_(width), height_(height) {
  if (connection_.decorations()) {
    xdgSurface_ = xdg_wm_base_get_xdg_surface(connection_.shell(), surface_);
    xdg_surface_add_listener(xdgSurface_, &WaylandFrameListeners::surface, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &WaylandFrameListeners::toplevel, this);
    xdg_toplevel_set_title(toplevel_, title.c_str());
    xdg_toplevel_set_app_id(toplevel_, LINEDRAW_APP_ID);
    // A parent is linked only through the handle of the same route; the other route's handles stay
    // null.
    if (parent && parent->toplevel_) xdg_toplevel_set_parent(toplevel_, parent->toplevel_);
    if (fixedSize) {
      // Equal minimum and maximum sizes are how xdg-shell expresses a window that cannot be
      // resized.
      xdg_toplevel_set_min_size(toplevel_, width, height);
      xdg_toplevel_set_max_size(toplevel_, width, height);
    }
    decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(connection_.decorations(), toplevel_);
    zxdg_toplevel_decoration_v1_add_listener(decoration_, &WaylandFrameListeners::decoration, this);
    zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    // This first commit must carry no buffer: it asks for the initial configure, and only after
    // that may one be attached.
    wl_surface_commit(surface_);
  } else {
    frame_ = libdecor_decorate(connection_.frameLibrary(), surface_, &WaylandFrameListeners::frame, this);
    libdecor_frame_set_title(frame_, title.c_str());
    libdecor_frame_set_app_id(frame_, LINEDRAW_APP_ID);
    if (parent && parent->frame_) libdecor_frame_set_parent(frame_, parent->frame_);
    if (fixedSize) {
      libdecor_frame_set_min_content_size(frame_, width, height);
      libdecor_frame_set_max_content_size(frame_, width, height);
      libdecor_frame_unset_capabilities(
          frame_, libdecor_capabilities(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN |
                                        LIBDECOR_ACTION_MINIMIZE));
    }
    libdecor_frame_map(frame_);
  }
  connection_.flush();
}

// The protocol fixes this order: the decoration goes before its top-level, and the top-level
// before its xdg surface. The wl_surface itself is left to whoever passed it in.
WaylandFrame::~WaylandFrame() {
  if (decoration_) zxdg_toplevel_decoration_v1_destroy(decoration_);
  if (toplevel_) xdg_toplevel_destroy(toplevel_);
  if (xdgSurface_) xdg_surface_destroy(xdgSurface_);
  if (frame_) libdecor_frame_unref(frame_);
}

void WaylandFrame::onConfigure(int width, int height, bool active) {
  // Set before the call, so that the window already sees configured() as true while it draws its
  // first buffer.
  configured_ = true;
  events_.configured(width, height, active);
}

}  // namespace forms
