// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// A top-level window of the Wayland back end: a form's or the message box's.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "wayland_buffers.h"
#include "wayland_connection.h"
#include "wayland_event_loop.h"
#include "wayland_frame.h"
#include "wayland_painter.h"

struct wl_output;
struct wl_surface;
struct wp_fractional_scale_v1;
struct wp_viewport;

namespace forms {

class WaylandPushButton;

// A top-level window with push buttons. It draws its whole client area
// itself, the buttons included, into one image at the device's resolution
// (WaylandPainter), and puts each change on the screen at once
// (WaylandBuffers). It keeps the focus among its buttons and takes the keys
// and the pointer for them.
//
// Whatever draws the window anew (a resize, a change of scale) starts from
// the button face, so it wipes whatever the program drew, as a repaint does
// on Windows.
class WaylandTopLevel : public WaylandFrameEvents, public WaylandInputWindow, public WaylandScaleWatcher {
 public:
  WaylandTopLevel(WaylandConnection& connection, WaylandEventLoop& loop);
  virtual ~WaylandTopLevel();
  WaylandTopLevel(const WaylandTopLevel&) = delete;
  WaylandTopLevel& operator=(const WaylandTopLevel&) = delete;

  // Whether the window is there (until destroyWindow), and shown.
  bool exists() const { return surface_ != nullptr; }
  bool shown() const { return frame_ != nullptr; }
  // Whether the window is the active one (the compositor's "activated").
  bool active() const { return active_; }
  // What assistive technologies are told, and the window's node there.
  AccessibleTree& accessibility() const { return loop_.accessibility(); }
  AccessibleNode* accessible() const { return accessible_; }

  // Maps the window, the frame's child of `parent` when given, and gives
  // the focus to its first button, the first one added (the core adds them
  // in tab order).
  void show(WaylandTopLevel* parent = nullptr);
  // Gives the focus to `button` (a click focuses).
  void focusButton(WaylandPushButton& button);
  // Destroys the window now; safe to call twice.
  void destroyWindow();

  // What the buttons draw with: the image, and the part of it to put on
  // the screen now.
  WaylandPainter& painter() { return painter_; }
  // Whether the client area is drawn at its size: before, a button's look
  // waits for the repaint.
  bool drawn() const { return drawn_; }
  WaylandFont* font() { return connection_.font(painter_.device(kFontPixels)); }
  void present(const Rect& deviceDamage);

  // WaylandInputWindow: the pointer and the keys.
  void pointerMoved(double x, double y) override;
  void pointerLeft() override;
  void pointerButton(bool press) override;
  void key(xkb_keysym_t key, bool press, bool repeat, bool alt, bool shift) override;
  void keyboardLeft() override;

  // The captions' size in the program's pixels, as on the X11 back end.
  static constexpr int kFontPixels = 12;

 protected:
  // Makes the window's surface: `width` × `height` of the program's
  // pixels, with `title`; `resizable` or of that size for good.
  void createWindow(int width, int height, const std::string& title, bool resizable,
                    AccessibleRole role = AccessibleRole::Frame);
  // Buttons take the focus in the order they are added.
  WaylandPushButton& addPushButton(const Rect& bounds, std::string caption, std::function<void()> clicked);

  // The user asks to close the window (only while it takes input).
  virtual void userClose() = 0;
  // Frees what draws on the window, just before it is destroyed.
  virtual void releaseControls();
  // A key the buttons do not take (Escape, ...); true when used.
  virtual bool keyPressed(xkb_keysym_t /*key*/) { return false; }
  // Draws what the window has besides its buttons, on the button face.
  virtual void paintContent() {}
  virtual void resized(int /*width*/, int /*height*/) {}

  WaylandConnection& connection_;
  WaylandEventLoop& loop_;
  std::vector<std::unique_ptr<WaylandPushButton>> buttons_;

 private:
  friend struct WaylandTopLevelListeners;
  // WaylandFrameEvents.
  void configured(int width, int height, bool active) override;
  void closeRequested() override;
  // WaylandScaleWatcher.
  void outputScalesChanged() override { updateScale(); }

  // Draws the whole client area anew and puts it on the screen.
  void repaint();
  // The scale the surface should have now; a change draws it anew.
  void updateScale();
  void moveFocus(int step);
  void refreshFocus();
  WaylandPushButton* buttonAt(double x, double y);

  wl_surface* surface_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  wp_fractional_scale_v1* fractional_ = nullptr;
  std::unique_ptr<WaylandFrame> frame_;
  std::unique_ptr<WaylandBuffers> buffers_;
  WaylandPainter painter_;
  std::string title_;
  AccessibleNode* accessible_ = nullptr;
  bool resizable_ = true;
  int width_ = 1, height_ = 1;       // the client area, in the program's pixels
  int scale120_ = 120;               // the surface's scale in 120ths
  int fractional120_ = 0;            // the compositor's preferred scale, when it says
  std::vector<wl_output*> outputs_;  // the outputs the surface is on
  int focus_ = -1;                   // index into buttons_
  bool active_ = false;
  bool drawn_ = false;                          // the client area drawn at its present size
  WaylandPushButton* pointerButton_ = nullptr;  // under the pointer, or holding it
  bool pointerHeld_ = false;
  double pointerX_ = -1, pointerY_ = -1;
};

}  // namespace forms
