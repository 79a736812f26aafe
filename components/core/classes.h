// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The object model: components with owners and names, and the class
// descriptions ("published" fields, methods and properties) that let a stored
// window description be bound to C++ objects by name.
//
// A class publishes itself with a static StaticClass() that returns a
// ClassInfo built from declarative tables (publishedField<>,
// publishedMethod<>, intProperty<>, ...). The loader reads only those tables.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "exception.h"
#include "formstream.h"
#include "names.h"

class TObject;
class TComponent;

namespace forms {
struct ClassInfo;
}

// A bound event handler: a method of `self` taking the sender.
struct TNotifyEvent {
  TObject* self = nullptr;
  void (*code)(TObject* self, TObject* sender) = nullptr;

  explicit operator bool() const { return code != nullptr; }
  void operator()(TObject* sender) const { code(self, sender); }
};

class TObject {
 public:
  TObject();
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static const forms::ClassInfo& StaticClass();
  // The most derived published class this object was created as.
  const forms::ClassInfo& ClassType() const { return *class_; }
  bool InheritsFrom(const forms::ClassInfo& cls) const;

 protected:
  // Each published class stamps itself in its constructor; CreateForm and the
  // loader stamp the class they created, which may be further derived.
  void setClass(const forms::ClassInfo& cls) { class_ = &cls; }
  friend struct forms::ClassInfo;
  friend class TApplication;

 private:
  const forms::ClassInfo* class_;
};

// Owns the components created with it as owner and frees them with itself.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  static const forms::ClassInfo& StaticClass();

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // Names are unique among the components of one owner (compared without
  // regard to case); an empty name is always allowed.
  void SetName(const std::string& name);
  const std::vector<TComponent*>& Components() const { return components_; }
  TComponent* FindComponent(std::string_view name) const;

 protected:
  void DestroyComponents();

 private:
  TComponent* owner_;
  std::string name_;
  std::vector<TComponent*> components_;
};

namespace forms {

struct LoadContext {
  TComponent& root;  // the window being loaded: receiver of bound methods
};

struct PropertyInfo {
  const char* name;
  ValueKind kind;
  // Throws EReadError with a message; the loader adds where.
  void (*apply)(TObject& target, const Value& value, LoadContext& context);
};

struct FieldInfo {
  const char* name;
  const ClassInfo& (*type)();
  void (*store)(TObject& owner, TComponent* value);
};

struct MethodInfo {
  const char* name;
  void (*invoke)(TObject* self, TObject* sender);
};

struct ClassInfo {
  const char* name;
  const ClassInfo* parent;
  // Null for classes that are not created from a description by class name.
  TComponent* (*create)(TComponent* owner);
  std::span<const PropertyInfo> properties;
  std::span<const FieldInfo> fields;
  std::span<const MethodInfo> methods;

  bool inheritsFrom(const ClassInfo& other) const;
  // These look through the parents too, and match without regard to case.
  const PropertyInfo* findProperty(std::string_view name) const;
  const FieldInfo* findField(std::string_view name) const;
  const MethodInfo* findMethod(std::string_view name) const;
  // The class of a published field whose class has this name: how the
  // children of a stored window find their classes.
  const ClassInfo* findFieldClass(std::string_view className) const;

  // Creates through `create` and stamps the object with this class.
  TComponent* createInstance(TComponent* owner) const;
};

template <class>
struct MemberTraits;
template <class C, class T>
struct MemberTraits<T C::*> {
  using Class = C;
  using Type = T;
};

// A published field `T* C::*member` that receives the child component of the
// same name.
template <auto Member>
constexpr FieldInfo publishedField(const char* name) {
  using Owner = typename MemberTraits<decltype(Member)>::Class;
  using Component = std::remove_pointer_t<typename MemberTraits<decltype(Member)>::Type>;
  return FieldInfo{name, &Component::StaticClass, [](TObject& owner, TComponent* value) {
                     static_cast<Owner&>(owner).*Member = static_cast<Component*>(value);
                   }};
}

// A published method `void C::method(TObject* Sender)`, bindable to events.
template <auto Method>
constexpr MethodInfo publishedMethod(const char* name) {
  using Owner = typename MemberTraits<decltype(Method)>::Class;
  return MethodInfo{name,
                    [](TObject* self, TObject* sender) { (static_cast<Owner*>(self)->*Method)(sender); }};
}

void checkInt32(const Value& value);

template <auto Member>
constexpr PropertyInfo intProperty(const char* name) {
  using Owner = typename MemberTraits<decltype(Member)>::Class;
  return PropertyInfo{name, ValueKind::Integer, [](TObject& target, const Value& value, LoadContext&) {
                        checkInt32(value);
                        static_cast<Owner&>(target).*Member =
                            std::int32_t(std::get<std::int64_t>(value.data));
                      }};
}

template <auto Member>
constexpr PropertyInfo stringProperty(const char* name) {
  using Owner = typename MemberTraits<decltype(Member)>::Class;
  return PropertyInfo{name, ValueKind::String, [](TObject& target, const Value& value, LoadContext&) {
                        static_cast<Owner&>(target).*Member = std::get<std::string>(value.data);
                      }};
}

// Binds an event to the published method of the loaded window named by the
// identifier value.
void bindEvent(TNotifyEvent& event, const Value& value, LoadContext& context);

template <auto Member>
constexpr PropertyInfo eventProperty(const char* name) {
  using Owner = typename MemberTraits<decltype(Member)>::Class;
  return PropertyInfo{name, ValueKind::Identifier,
                      [](TObject& target, const Value& value, LoadContext& context) {
                        bindEvent(static_cast<Owner&>(target).*Member, value, context);
                      }};
}

// A property that is accepted and has no effect.
constexpr PropertyInfo ignoredProperty(const char* name, ValueKind kind) {
  return PropertyInfo{name, kind, [](TObject&, const Value&, LoadContext&) {}};
}

}  // namespace forms
