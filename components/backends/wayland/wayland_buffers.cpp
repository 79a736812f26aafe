// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "wayland_buffers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "wayland_connection.h"
#include "wayland_errors.h"

namespace forms {

namespace {

// Enough for a window that draws while the compositor holds the buffer on
// the screen and the one it is about to show.
constexpr std::size_t kMostBuffers = 3;
// With those of sizes the window no longer has, which are kept until the
// compositor releases them: a compositor slow to release while the size
// keeps changing (an edge dragged) is waited for past this, as for the
// buffers of the current size, so that the program's memory does not grow
// with every size.
constexpr std::size_t kMostKept = 2 * kMostBuffers;
// More changes than this missed by one buffer are copied as the one
// rectangle around them.
constexpr std::size_t kMostStale = 32;

void copyRect(std::uint32_t* to, int toStride, const WaylandImage& from, const Rect& r) {
  int left = std::max(r.left, 0), top = std::max(r.top, 0);
  int right = std::min(r.left + r.width, from.width), bottom = std::min(r.top + r.height, from.height);
  for (int y = top; y < bottom; ++y)
    std::memcpy(to + std::size_t(y) * std::size_t(toStride) + std::size_t(left),
                from.pixels + std::size_t(y) * std::size_t(from.stride) + std::size_t(left),
                std::size_t(std::max(0, right - left)) * 4);
}

}  // namespace

WaylandBuffers::~WaylandBuffers() {
  for (auto& buffer : buffers_) destroy(*buffer);
}

void WaylandBuffers::destroy(Buffer& buffer) {
  if (buffer.buffer) wl_buffer_destroy(buffer.buffer);
  if (buffer.data) munmap(buffer.data, buffer.bytes);
  buffer.buffer = nullptr;
  buffer.data = nullptr;
}

void WaylandBuffers::released(void* data, wl_buffer*) {
  auto* buffer = static_cast<Buffer*>(data);
  buffer->busy = false;
  if (buffer->retired) {
    WaylandBuffers* owner = buffer->owner;
    destroy(*buffer);
    std::erase_if(owner->buffers_, [&](const auto& b) { return b.get() == buffer; });
  }
}

std::unique_ptr<WaylandBuffers::Buffer> WaylandBuffers::makeBuffer(int width, int height) {
  auto b = std::make_unique<Buffer>();
  b->owner = this;
  b->width = width;
  b->height = height;
  b->bytes = std::size_t(width) * std::size_t(height) * 4;
  int fd = memfd_create("linedraw-buffer", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, off_t(b->bytes)) != 0) {
    if (fd >= 0) close(fd);
    waylandFatal("cannot make a buffer for the window's image: " + std::string(std::strerror(errno)));
  }
  void* data = mmap(nullptr, b->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    close(fd);
    waylandFatal("cannot map a buffer for the window's image: " + std::string(std::strerror(errno)));
  }
  b->data = static_cast<std::uint32_t*>(data);
  wl_shm_pool* pool = wl_shm_create_pool(connection_.shm(), fd, std::int32_t(b->bytes));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  // Its release comes on a queue of its own, so that waiting for one
  // handles nothing else (no input in the middle of a pixel's write).
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(b->buffer), connection_.bufferQueue());
  static const wl_buffer_listener listener = {&WaylandBuffers::released};
  wl_buffer_add_listener(b->buffer, &listener, b.get());
  b->stale.push_back(Rect{0, 0, width, height});
  return b;
}

WaylandBuffers::Buffer* WaylandBuffers::freeBuffer(int width, int height) {
  for (auto& b : buffers_)
    if (!b->retired && (b->width != width || b->height != height)) {
      b->retired = true;
      if (!b->busy) destroy(*b);
    }
  std::erase_if(buffers_, [](const auto& b) { return b->retired && !b->busy; });
  for (;;) {
    for (auto& b : buffers_)
      if (!b->busy && !b->retired) return b.get();
    std::size_t live =
        std::count_if(buffers_.begin(), buffers_.end(), [](const auto& b) { return !b->retired; });
    if (live < kMostBuffers && buffers_.size() < kMostKept) {
      buffers_.push_back(makeBuffer(width, height));
      return buffers_.back().get();
    }
    connection_.waitForBuffers();
  }
}

void WaylandBuffers::present(wl_surface* surface, const WaylandImage& image, const Rect& damage) {
  if (damage.width <= 0 || damage.height <= 0) return;
  Buffer* b = freeBuffer(image.width, image.height);
  for (const Rect& r : b->stale) copyRect(b->data, b->width, image, r);
  b->stale.clear();
  copyRect(b->data, b->width, image, damage);
  for (auto& other : buffers_) {
    if (other.get() == b || other->retired) continue;
    if (other->stale.size() >= kMostStale) {
      Rect all;
      for (const Rect& r : other->stale) all = waylandUnion(all, r);
      other->stale.assign(1, all);
    }
    other->stale.push_back(damage);
  }
  b->busy = true;
  wl_surface_attach(surface, b->buffer, 0, 0);
  wl_surface_damage_buffer(surface, damage.left, damage.top, damage.width, damage.height);
  wl_surface_commit(surface);
  connection_.flush();
}

}  // namespace forms
