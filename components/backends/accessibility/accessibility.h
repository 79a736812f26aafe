// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// What a back end has for assistive technologies: the tree its windows
// tell about themselves (accessible_tree.h), the bridge that serves it once
// there is an accessibility bus, and, where the window system cannot say
// whether there is one, the session bus's word (accessibility_status.h).
// The back end's event loop waits on the descriptors of both with its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "accessibility_status.h"
#include "accessible_tree.h"

namespace forms {

class Accessibility {
 public:
  // For the program named `name`.
  explicit Accessibility(std::string name) : tree_(std::move(name)) {}
  Accessibility(const Accessibility&) = delete;
  Accessibility& operator=(const Accessibility&) = delete;

  AccessibleTree& tree() { return tree_; }
  bool attached() const { return tree_.bridge() != nullptr; }
  // Loads the module and attaches it to the tree (accessible_tree.h);
  // false when it cannot.
  bool attach();
  // Attaches when AT_SPI_BUS_ADDRESS names the bus.
  void attachIfNamed();
  // Asks the session bus whether assistive technology is wanted, and
  // attaches as soon as it is, now or later.
  void watchSessionBus();

  // Whether the event loop has descriptors of these to wait on; then the
  // wait as the bridge's (accessible_tree.h).
  bool waiting() const { return attached() || status_; }
  void prepare(std::vector<pollfd>& fds, int& timeout);
  void dispatch(const std::vector<pollfd>& fds, std::size_t first);

 private:
  AccessibleTree tree_;
  std::unique_ptr<AccessibilityStatus> status_;
  std::size_t statusAt_ = 0;  // the session bus's descriptor in the wait
};

}  // namespace forms
