#include "controls.h"

#include "application.h"

// ---- TControl ---------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) { setClass(StaticClass()); }

const forms::ClassInfo& TControl::StaticClass() {
  static const forms::PropertyInfo properties[] = {
      forms::intProperty<&TControl::left_>("Left"),
      forms::intProperty<&TControl::top_>("Top"),
      forms::intProperty<&TControl::width_>("Width"),
      forms::intProperty<&TControl::height_>("Height"),
  };
  static const forms::ClassInfo info{"TControl", &TComponent::StaticClass(), nullptr, properties, {}, {}};
  return info;
}

// ---- TPaintBox --------------------------------------------------------------

TPaintBox::TPaintBox(TComponent* owner)
    : TControl(owner), Canvas(new TCanvas), canvas_(Canvas) {
  setClass(StaticClass());
}

const forms::ClassInfo& TPaintBox::StaticClass() {
  static const forms::ClassInfo info{"TPaintBox", &TControl::StaticClass(),
                                     [](TComponent* owner) -> TComponent* { return new TPaintBox(owner); },
                                     {}, {}, {}};
  return info;
}

void TPaintBox::createHandle(forms::Backend& backend, forms::WindowHandle form) {
  canvas_->bind(backend, backend.createCanvas(form, bounds()));
}

// ---- TButton ----------------------------------------------------------------

TButton::TButton(TComponent* owner) : TControl(owner) { setClass(StaticClass()); }

const forms::ClassInfo& TButton::StaticClass() {
  static const forms::PropertyInfo properties[] = {
      forms::stringProperty<&TButton::caption_>("Caption"),
      forms::eventProperty<&TButton::OnClick>("OnClick"),
      forms::intProperty<&TButton::tabOrder_>("TabOrder"),
  };
  static const forms::ClassInfo info{"TButton", &TControl::StaticClass(),
                                     [](TComponent* owner) -> TComponent* { return new TButton(owner); },
                                     properties, {}, {}};
  return info;
}

void TButton::Click() {
  if (OnClick) OnClick(this);
}

void TButton::createHandle(forms::Backend& backend, forms::WindowHandle form) {
  backend.createButton(form, forms::ButtonSpec{bounds(), caption_, tabOrder_}, *this);
}

void TButton::buttonClicked() {
  Application->dispatch([this] { Click(); });
}

// ---- TForm ------------------------------------------------------------------

TForm::TForm(TComponent* owner) : TControl(owner) { setClass(StaticClass()); }

const forms::ClassInfo& TForm::StaticClass() {
  static const forms::PropertyInfo properties[] = {
      forms::stringProperty<&TForm::caption_>("Caption"),
      forms::intProperty<&TForm::width_>("ClientWidth"),
      forms::intProperty<&TForm::height_>("ClientHeight"),
      // The version of the tool that wrote the description; it changes nothing.
      forms::ignoredProperty("LCLVersion", forms::ValueKind::String),
  };
  static const forms::ClassInfo info{"TForm", &TControl::StaticClass(), nullptr, properties, {}, {}};
  return info;
}

void TForm::insertControl(TControl* control) {
  control->parent_ = this;
  controls_.push_back(control);
}

void TForm::createWindow(forms::Backend& backend) {
  handle_ = backend.createForm(forms::FormSpec{bounds(), caption_}, *this);
  for (TControl* control : controls_) control->createHandle(backend, handle_);
}

void TForm::formClosed() {
  if (Application && Application->MainForm() == this) Application->Terminate();
}
