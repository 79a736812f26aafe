// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "loader.h"

namespace forms {

namespace {

// Builds a form's controls from a parsed description. loadForm() checks the class, names the form
// and applies its own properties, then hands each child in order to loadChild(), which finds the
// class through the form's fields, creates the control and applies its properties the same way.
// Lookups that find nothing and kinds that do not match end in fail(), which puts the object and
// property in front of the reason. One LoadContext serves the whole load.
[[noreturn]] void fail(const std::string& object, const std::string& property, const std::string& what) {
  std::string where = object;
  if (!property.empty()) where += "." + property;
  throw EReadError("Error reading " + where + ": " + what);
}

void applyProperties(TObject& target, const FormObject& description, LoadContext& context) {
  const ClassInfo& cls = target.ClassType();
  for (const Property& property : description.properties) {
    const PropertyInfo* info = cls.findProperty(property.name);
    if (!info) fail(description.name, property.name, std::string("unknown property of class ") + cls.name);
    if (property.value.kind() != info->kind)
      fail(description.name, property.name,
           std::string(kindName(info->kind)) + " expected, found " + kindName(property.value.kind()));
    // An EReadError's message becomes the reason after this object's and property's names;
    // exceptions of unrelated types pass through unchanged.
    try {
      info->apply(target, property.value, context);
    } catch (const EReadError& e) { fail(description.name, property.name, e.what()); }
  }
}

void loadChild(TForm& form, const FormObject& child, LoadContext& context) {
  const ClassInfo& formClass = form.ClassType();
  const ClassInfo* cls = formClass.findFieldClass(child.className);
  if (!cls || !cls->create)
    fail(child.name, "", "class " + child.className + " not found among the fields of " + formClass.name);
  if (!cls->inheritsFrom(TControl::StaticClass()))
    fail(child.name, "", "class " + child.className + " is not a control");
  if (!child.children.empty()) fail(child.name, "", "a " + child.className + " cannot hold other controls");

  // A child without a field of its name is still created. Where there is a field, its class is
  // checked before the control exists, because store() below puts the control in it.
  const FieldInfo* field = formClass.findField(child.name);
  if (field && !cls->inheritsFrom(field->type()))
    fail(child.name, "",
         "field " + std::string(field->name) + " of " + formClass.name + " is of class " +
             field->type().name + ", not " + child.className);

  // The cast relies on the check above that the class descends from TControl. Properties come
  // last, once the control has its name and has been inserted in the form.
  auto* control = static_cast<TControl*>(cls->createInstance(&form));
  try {
    control->SetName(child.name);
  } catch (const Exception& e) { fail(child.name, "", e.what()); }
  if (field) field->store(form, control);
  form.insertControl(control);
  applyProperties(*control, child, context);
}

}  // namespace

void loadForm(TForm& form, const FormObject& description) {
  const ClassInfo& cls = form.ClassType();
  if (!sameText(description.className, cls.name))
    fail(description.name, "",
         std::string("the description is of class ") + description.className + ", not " + cls.name);
  try {
    form.SetName(description.name);
  } catch (const Exception& e) { fail(description.name, "", e.what()); }
  LoadContext context{form};
  applyProperties(form, description, context);
  for (const FormObject& child : description.children) loadChild(form, child, context);
}

}  // namespace forms
