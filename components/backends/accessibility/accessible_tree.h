// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// What a back end tells assistive technologies (a screen reader, an
// automation tool) about its windows: a tree of nodes, one for each window
// and control, with their names, places, focus and the presses a push
// button takes. The tree is kept whether or not anyone listens; it costs a
// few small objects. When the desktop's accessibility bus (AT-SPI) turns
// up, at start or later, the ATK module (atk/) is loaded and attached to
// it, and it serves the tree as it is then and follows it from there on.
//
// Nothing here knows a window system: a node's place is asked of the back
// end that made it, through a function, and a back end that cannot tell a
// window's place on the screen (Wayland) says so. The module reads the
// nodes' fields and calls their functions, nothing more of the program.
#pragma once

#include <poll.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend.h"

namespace forms {

enum class AccessibleRole { Frame, Alert, PushButton, Label, Canvas };

// Where a node's place is measured from: the screen, its top-level window,
// or its parent.
enum class AccessibleCoords { Screen, Window, Parent };

// What changed in a node's states.
enum class AccessibleState { Showing, Active, Focused };

class AccessibleNode {
 public:
  AccessibleRole role{};
  std::string name;
  AccessibleNode* parent = nullptr;  // none for the application
  std::vector<AccessibleNode*> children;
  // Its place, asked each time (a window manager moves windows without
  // telling the program); nothing where the window system does not say.
  std::function<std::optional<Rect>(AccessibleCoords)> place;
  // A push button's action: run by the back end's event loop, never from
  // inside a request of the bus.
  std::function<void()> press;
  bool showing = false;  // a top-level window on the screen
  bool active = false;   // a top-level window with the keyboard
  bool focused = false;  // a control with the focus in an active window
  void* peer = nullptr;  // the module's object for it
};

// The module's side, attached to the tree once there is a bus.
class AccessibilityBridge {
 public:
  virtual ~AccessibilityBridge() = default;
  // The event loop's wait: the file descriptors to wait on besides the
  // window system's are appended to `fds`, and `timeout` (milliseconds, -1
  // for none) may be cut short.
  virtual void prepare(std::vector<pollfd>& fds, int& timeout) = 0;
  // After the wait, with the descriptors `prepare` added at `first` on:
  // what is ready is handled (requests from the bus, timers, and the
  // presses asked for).
  virtual void dispatch(const std::vector<pollfd>& fds, std::size_t first) = 0;
  // A node added under its parent (the last of its children), or taken
  // from it (it was at `index`; its own children went before it), or one
  // of its states changed.
  virtual void added(AccessibleNode& node) = 0;
  virtual void removed(AccessibleNode& node, std::size_t index) = 0;
  virtual void changed(AccessibleNode& node, AccessibleState state) = 0;
};

class AccessibleTree {
 public:
  // The application, named `name`.
  explicit AccessibleTree(std::string name);
  ~AccessibleTree();
  AccessibleTree(const AccessibleTree&) = delete;
  AccessibleTree& operator=(const AccessibleTree&) = delete;

  AccessibleNode& root() { return root_; }
  // A node under `parent` (none: a top-level window, under the
  // application).
  AccessibleNode* add(AccessibleNode* parent, AccessibleRole role, std::string name,
                      std::function<std::optional<Rect>(AccessibleCoords)> place,
                      std::function<void()> press = {});
  // The node goes, with the nodes under it; none is nothing.
  void remove(AccessibleNode* node);
  void setShowing(AccessibleNode* node);
  void setActive(AccessibleNode* node, bool active);
  void setFocused(AccessibleNode* node, bool focused);

  // The bridge, once there is a bus: it serves the tree from now on.
  void attach(std::unique_ptr<AccessibilityBridge> bridge) { bridge_ = std::move(bridge); }
  AccessibilityBridge* bridge() const { return bridge_.get(); }

 private:
  void change(AccessibleNode* node, bool AccessibleNode::*field, bool value, AccessibleState state);

  AccessibleNode root_;
  std::map<AccessibleNode*, std::unique_ptr<AccessibleNode>> nodes_;
  std::unique_ptr<AccessibilityBridge> bridge_;
};

// Loads the ATK module and attaches it to `tree`; false when there is no
// module (a build without ATK, a program without its module) or it cannot
// reach the bus. The module is looked for beside the program (a build
// tree), else where the install rules put it, relative to the program's
// folder.
bool attachAccessibilityModule(AccessibleTree& tree);
// Whether this build has the module at all: without it, there is nothing
// to watch for.
bool accessibilityModuleBuilt();

// What the module (linedraw-atk.so) exports: a bridge serving `tree` on
// the bus, or nothing when it cannot reach one.
extern "C" {
using AccessibilityOpen = AccessibilityBridge* (*)(AccessibleTree* tree);
}
inline constexpr char kAccessibilityEntry[] = "linedraw_atk_open";

}  // namespace forms
