// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The shared-memory buffers that carry a window's image to the compositor.
#pragma once

#include <memory>
#include <vector>

#include "wayland_painter.h"

struct wl_buffer;
struct wl_surface;

namespace forms {

class WaylandConnection;

// A window's buffers. The compositor reads a buffer from its commit until
// it releases it, so the image is never drawn in a buffer: each change is
// copied from the window's image into a buffer the compositor does not
// hold, which then goes to the compositor. Each buffer remembers what has
// changed since it was last brought up to date, so a change costs a copy of
// itself (and of the changes it missed), never of the whole window. While
// the compositor holds every one, another is made, up to a few; past that
// the program waits for a release. Buffers of an old size are let go when
// the compositor releases them, and count with the others: however late
// the releases come, a few buffers exist at any time.
class WaylandBuffers {
 public:
  explicit WaylandBuffers(WaylandConnection& connection) : connection_(connection) {}
  ~WaylandBuffers();
  WaylandBuffers(const WaylandBuffers&) = delete;
  WaylandBuffers& operator=(const WaylandBuffers&) = delete;

  // Puts `damage` (the device's pixels) of `image` on `surface`: into a
  // free buffer, attached, that part damaged, committed and sent at once.
  void present(wl_surface* surface, const WaylandImage& image, const Rect& damage);

 private:
  struct Buffer {
    WaylandBuffers* owner = nullptr;
    wl_buffer* buffer = nullptr;
    std::uint32_t* data = nullptr;
    std::size_t bytes = 0;
    int width = 0, height = 0;
    bool busy = false;        // the compositor holds it
    bool retired = false;     // of an old size: destroyed when released
    std::vector<Rect> stale;  // what the image has that it has not
  };
  static void released(void* data, wl_buffer* buffer);

  Buffer* freeBuffer(int width, int height);
  std::unique_ptr<Buffer> makeBuffer(int width, int height);
  static void destroy(Buffer& buffer);

  WaylandConnection& connection_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace forms
