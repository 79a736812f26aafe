// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// The tree of nodes that assistive technologies are told about, and the
// news of its changes to the bridge, once one is attached.
#include "accessible_tree.h"

#include <algorithm>
#include <utility>

namespace forms {

AccessibleTree::AccessibleTree(std::string name) { root_.name = std::move(name); }

// The bridge goes first: it holds objects of the nodes.
AccessibleTree::~AccessibleTree() { bridge_.reset(); }

AccessibleNode* AccessibleTree::add(AccessibleNode* parent, AccessibleRole role, std::string name,
                                    std::function<std::optional<Rect>(AccessibleCoords)> place,
                                    std::function<void()> press) {
  auto owned = std::make_unique<AccessibleNode>();
  AccessibleNode* node = owned.get();
  node->parent = parent ? parent : &root_;
  node->role = role;
  node->name = std::move(name);
  node->place = std::move(place);
  node->press = std::move(press);
  nodes_.emplace(node, std::move(owned));
  node->parent->children.push_back(node);
  if (bridge_) bridge_->added(*node);
  return node;
}

void AccessibleTree::remove(AccessibleNode* node) {
  auto it = nodes_.find(node);
  if (it == nodes_.end()) return;
  while (!node->children.empty()) remove(node->children.back());
  auto& siblings = node->parent->children;
  std::size_t index = std::size_t(std::find(siblings.begin(), siblings.end(), node) - siblings.begin());
  std::erase(siblings, node);
  if (bridge_) bridge_->removed(*node, index);
  nodes_.erase(it);
}

void AccessibleTree::change(AccessibleNode* node, bool AccessibleNode::*field, bool value,
                            AccessibleState state) {
  if (!nodes_.count(node) || node->*field == value) return;
  node->*field = value;
  if (bridge_) bridge_->changed(*node, state);
}

void AccessibleTree::setShowing(AccessibleNode* node) {
  change(node, &AccessibleNode::showing, true, AccessibleState::Showing);
}

void AccessibleTree::setActive(AccessibleNode* node, bool active) {
  change(node, &AccessibleNode::active, active, AccessibleState::Active);
}

void AccessibleTree::setFocused(AccessibleNode* node, bool focused) {
  change(node, &AccessibleNode::focused, focused, AccessibleState::Focused);
}

}  // namespace forms
