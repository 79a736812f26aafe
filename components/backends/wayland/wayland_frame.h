// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// A top-level window's role and frame on the Wayland back end.
#pragma once

#include <string>

#include "wayland_connection.h"

struct libdecor_configuration;
struct libdecor_frame;
struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_toplevel_decoration_v1;

namespace forms {

// What a frame tells its window.
class WaylandFrameEvents {
 public:
  // The window is to be `width` × `height` (0 where the compositor leaves
  // the size to the window) and is active or not; the window draws itself
  // and commits its surface.
  virtual void configured(int width, int height, bool active) = 0;
  // The user asks to close it.
  virtual void closeRequested() = 0;

 protected:
  ~WaylandFrameEvents() = default;
};

// A surface as an xdg top-level: its title and app id, its parent, its
// size limits, and its frame. The compositor draws the frame where it
// offers xdg-decoration (sway, KDE); elsewhere (GNOME, weston) libdecor
// draws it, around the surface, with the buttons to minimise, maximise and
// close and the edges to move and resize by.
class WaylandFrame {
 public:
  // Maps the surface: its first commit. `fixedSize` for a window that
  // cannot be resized (`width` × `height`, the program's pixels).
  WaylandFrame(WaylandConnection& connection, wl_surface* surface, WaylandFrameEvents& events,
               const std::string& title, WaylandFrame* parent, bool fixedSize, int width, int height);
  ~WaylandFrame();
  WaylandFrame(const WaylandFrame&) = delete;
  WaylandFrame& operator=(const WaylandFrame&) = delete;

  // Whether the compositor has configured it: only then may the surface
  // carry a buffer.
  bool configured() const { return configured_; }

 private:
  friend struct WaylandFrameListeners;
  void onConfigure(int width, int height, bool active);

  WaylandConnection& connection_;
  wl_surface* surface_;
  WaylandFrameEvents& events_;
  bool configured_ = false;
  // The compositor's frame.
  xdg_surface* xdgSurface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zxdg_toplevel_decoration_v1* decoration_ = nullptr;
  int pendingWidth_ = 0, pendingHeight_ = 0;
  bool pendingActive_ = false;
  // libdecor's.
  libdecor_frame* frame_ = nullptr;
  int width_, height_;
};

}  // namespace forms
