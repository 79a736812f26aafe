// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The connection to the Wayland compositor and what the program's windows
// share on it: the globals of the registry (compositor, shared memory, the
// shell, the seat, the outputs and their scales, the decoration, viewport
// and fractional scale managers), the frame library for compositors that
// draw no frames, and the captions' fonts. Only the back end's folder sees
// the Wayland headers.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wayland_text.h"

struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_output;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;
struct libdecor;

namespace forms {

// Told when the scale of an output has changed (a window on it draws itself
// anew at the new scale).
class WaylandScaleWatcher {
 public:
  virtual void outputScalesChanged() = 0;

 protected:
  ~WaylandScaleWatcher() = default;
};

class WaylandConnection {
 public:
  // Connects to the compositor named by WAYLAND_DISPLAY (or handed over in
  // WAYLAND_SOCKET) and reads its globals; nothing, with the reason in
  // `error`, when there is none or it lacks what the program needs.
  static std::unique_ptr<WaylandConnection> open(std::string& error);
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  wl_display* display() const { return display_; }
  wl_compositor* compositor() const { return compositor_; }
  wl_shm* shm() const { return shm_; }
  xdg_wm_base* shell() const { return shell_; }
  wl_seat* seat() const { return seat_; }
  // Where the seat's events wait until WaylandSeat listens: the compositor
  // says what the seat has as soon as it is bound, and an event that finds
  // no listener is lost (a program started on a desktop with a mouse and a
  // keyboard would never hear of them).
  wl_event_queue* seatQueue() const { return seatQueue_; }
  // Where the compositor draws frames itself (xdg-decoration); none
  // elsewhere, and then libdecor draws them.
  zxdg_decoration_manager_v1* decorations() const { return decorations_; }
  wp_viewporter* viewporter() const { return viewporter_; }
  wp_fractional_scale_manager_v1* fractionalScale() const { return fractionalScale_; }
  // libdecor, made the first time a window needs a frame of its own.
  libdecor* frameLibrary();

  // The scale of an output (whole, as wl_output says it), 1 when unknown;
  // and the largest of all, the scale a new window starts at.
  int outputScale(wl_output* output) const;
  int largestScale() const;
  // The height of the lowest output, in the program's pixels (its mode's
  // over its scale); 0 while no output has said.
  int lowestOutputHeight() const;
  void watchScales(WaylandScaleWatcher& watcher) { scaleWatchers_.push_back(&watcher); }
  void unwatchScales(WaylandScaleWatcher& watcher) { std::erase(scaleWatchers_, &watcher); }

  // The queue that buffer releases come on (WaylandBuffers), and a wait
  // for the next of them that handles nothing else.
  wl_event_queue* bufferQueue() const { return bufferQueue_; }
  void waitForBuffers();

  // Sends what is buffered to the compositor now; a lost connection ends
  // the program.
  void flush();

  // The caption font at `pixelSize` device pixels (none when the desktop
  // has no font for it).
  WaylandFont* font(int pixelSize);

 private:
  explicit WaylandConnection(wl_display* display);
  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version);
  static void globalRemove(void* data, wl_registry* registry, std::uint32_t name);
  static void outputScaleChanged(void* data, wl_output* output, std::int32_t factor);
  static void outputDone(void* data, wl_output* output);
  static void outputMode(void* data, wl_output* output, std::uint32_t flags, std::int32_t width,
                         std::int32_t height, std::int32_t refresh);

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  xdg_wm_base* shell_ = nullptr;
  wl_seat* seat_ = nullptr;
  zxdg_decoration_manager_v1* decorations_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  wp_fractional_scale_manager_v1* fractionalScale_ = nullptr;
  libdecor* frameLibrary_ = nullptr;
  wl_event_queue* bufferQueue_ = nullptr;
  wl_event_queue* seatQueue_ = nullptr;
  struct Output {
    std::uint32_t name;
    wl_output* output;
    int scale;
    int height = 0;  // of its current mode, in its own pixels
  };
  std::vector<Output> outputs_;
  bool scalesChanged_ = false;  // since the outputs' last "done"
  std::vector<WaylandScaleWatcher*> scaleWatchers_;
  FT_Library freetype_ = nullptr;
  std::map<int, std::unique_ptr<WaylandFont>> fonts_;
  bool fontMissingSaid_ = false;
};

}  // namespace forms
