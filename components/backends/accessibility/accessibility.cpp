// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// The tree, its bridge and the session bus's word, for a back end.
#include "accessibility.h"

#include <cstdlib>

namespace forms {

// Once on the bus, the session bus's word is no longer wanted.
bool Accessibility::attach() {
  if (!attachAccessibilityModule(tree_)) return false;
  status_.reset();
  return true;
}

void Accessibility::attachIfNamed() {
  if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address) attach();
}

void Accessibility::watchSessionBus() {
  if (attached() || status_) return;
  status_ = openAccessibilityStatus();
  if (status_ && status_->wanted()) attach();
}

void Accessibility::prepare(std::vector<pollfd>& fds, int& timeout) {
  if (AccessibilityBridge* bridge = tree_.bridge()) bridge->prepare(fds, timeout);
  statusAt_ = fds.size();
  if (status_) status_->prepare(fds, timeout);
}

void Accessibility::dispatch(const std::vector<pollfd>& fds, std::size_t first) {
  std::size_t statusAt = statusAt_;
  if (AccessibilityBridge* bridge = tree_.bridge()) bridge->dispatch(fds, first);
  if (!status_) return;
  status_->dispatch(fds, statusAt);
  if (status_->wanted()) attach();
}

}  // namespace forms
