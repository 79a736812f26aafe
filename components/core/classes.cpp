// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "classes.h"

#include <algorithm>

// Keeps the ownership tree of components and answers lookups by name over the class descriptions.
// Each constructor stamps its own class, so class_ ends as the last one stamped, and
// createInstance stamps once more after construction. Lookups climb from the most derived class to
// its parents, so a derived entry hides a parent's of the same name. bindEvent searches the class
// stamped on the root, so that stamp must be in place before events are bound.
TObject::TObject() : class_(&StaticClass()) {}

const forms::ClassInfo& TObject::StaticClass() {
  static const forms::ClassInfo info{"TObject", nullptr, nullptr, {}, {}, {}};
  return info;
}

bool TObject::InheritsFrom(const forms::ClassInfo& cls) const { return class_->inheritsFrom(cls); }

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  setClass(StaticClass());
  if (owner_) owner_->components_.push_back(this);
}

// Children are freed after the derived parts of this object are gone, so their destructors must
// not rely on those parts.
TComponent::~TComponent() {
  DestroyComponents();
  if (owner_) std::erase(owner_->components_, this);
}

const forms::ClassInfo& TComponent::StaticClass() {
  static const forms::ClassInfo info{"TComponent", &TObject::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

void TComponent::DestroyComponents() {
  // Last created, first freed; each one takes itself off the list.
  while (!components_.empty()) delete components_.back();
}

void TComponent::SetName(const std::string& name) {
  if (!name.empty()) {
    if (!forms::isIdentifier(name)) throw Exception("\"" + name + "\" is not a valid component name");
    if (owner_) {
      TComponent* other = owner_->FindComponent(name);
      // Finding itself is no clash, so a component can be renamed from "box" to "Box".
      if (other && other != this) throw Exception("A component named " + name + " already exists");
    }
  }
  name_ = name;
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  for (TComponent* c : components_)
    if (forms::sameText(c->name_, name)) return c;
  return nullptr;
}

namespace forms {

// Compares addresses, not names: a class is its one static ClassInfo, and it counts as inheriting
// from itself.
bool ClassInfo::inheritsFrom(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->parent)
    if (c == &other) return true;
  return false;
}

namespace {
template <class Info>
const Info* findIn(const ClassInfo* cls, std::span<const Info> ClassInfo::*table, std::string_view name) {
  // For TButton, "Left" matches none of its own properties, so the search moves on to TControl's
  // table and finds it there.
  for (; cls; cls = cls->parent)
    for (const Info& entry : cls->*table)
      if (sameText(entry.name, name)) return &entry;
  return nullptr;
}
}  // namespace

const PropertyInfo* ClassInfo::findProperty(std::string_view n) const {
  return findIn(this, &ClassInfo::properties, n);
}
const FieldInfo* ClassInfo::findField(std::string_view n) const {
  return findIn(this, &ClassInfo::fields, n);
}
const MethodInfo* ClassInfo::findMethod(std::string_view n) const {
  return findIn(this, &ClassInfo::methods, n);
}

const ClassInfo* ClassInfo::findFieldClass(std::string_view className) const {
  for (const ClassInfo* cls = this; cls; cls = cls->parent)
    for (const FieldInfo& field : cls->fields)
      if (sameText(field.type().name, className)) return &field.type();
  return nullptr;
}

TComponent* ClassInfo::createInstance(TComponent* owner) const {
  // Calls create unchecked, so the caller must first rule out classes that leave it null, such as
  // TForm.
  TComponent* c = create(owner);
  c->setClass(*this);
  return c;
}

void checkInt32(const Value& value) {
  std::int64_t v = std::get<std::int64_t>(value.data);
  // 2147483647 passes and 2147483648 is refused, where the cast in intProperty would otherwise
  // change the value.
  if (v < INT32_MIN || v > INT32_MAX) throw EReadError("integer " + std::to_string(v) + " is out of range");
}

void bindEvent(TNotifyEvent& event, const Value& value, LoadContext& context) {
  const std::string& name = std::get<Identifier>(value.data).name;
  const MethodInfo* method = context.root.ClassType().findMethod(name);
  if (!method)
    throw EReadError(std::string("method ") + name + " not found in class " + context.root.ClassType().name);
  // The receiver is the root window, not the control that raises the event, and the raw pointer is
  // good only while that window lives.
  event = TNotifyEvent{&context.root, method->invoke};
}

}  // namespace forms
