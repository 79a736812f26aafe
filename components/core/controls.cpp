// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "controls.h"

#include <algorithm>

// ---- TControl ---------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) { setClass(StaticClass()); }

const forms::ClassInfo& TControl::StaticClass() {
  // Static because ClassInfo keeps only a span over the table, which must live as long as the
  // description does.
  static const forms::PropertyInfo properties[] = {
      forms::intProperty<&TControl::left_>("Left"),
      forms::intProperty<&TControl::top_>("Top"),
      forms::intProperty<&TControl::width_>("Width"),
      forms::intProperty<&TControl::height_>("Height"),
  };
  static const forms::ClassInfo info{"TControl", &TComponent::StaticClass(), nullptr, properties, {}, {}};
  return info;
}

void TControl::dispatchEvent(void (*handler)(TControl&)) {
  // Only a control on a window gets events: the back end knows it through
  // the window alone.
  if (parent_) parent_->guard(handler, *this);
}

// ---- TPaintBox --------------------------------------------------------------

TPaintBox::TPaintBox(TComponent* owner) : TControl(owner), Canvas(new TCanvas), canvas_(Canvas) {
  setClass(StaticClass());
}

const forms::ClassInfo& TPaintBox::StaticClass() {
  static const forms::ClassInfo info{"TPaintBox",
                                     &TControl::StaticClass(),
                                     [](TComponent* owner) -> TComponent* { return new TPaintBox(owner); },
                                     {},
                                     {},
                                     {}};
  return info;
}

// The back end's canvas is made anew for each window, while the TCanvas it is bound to belongs to
// the paint box throughout.
void TPaintBox::createHandle(forms::BackendForm& window) {
  canvas_->bind(window.createCanvas(bounds()), bounds());
}

// Only the binding ends here. The TCanvas stays, so Canvas points to a live object until the paint
// box itself is freed.
void TPaintBox::destroyHandle() { canvas_->unbind(); }

// ---- TButton ----------------------------------------------------------------

TButton::TButton(TComponent* owner) : TControl(owner) { setClass(StaticClass()); }

const forms::ClassInfo& TButton::StaticClass() {
  static const forms::PropertyInfo properties[] = {
      forms::stringProperty<&TButton::caption_>("Caption"),
      forms::eventProperty<&TButton::OnClick>("OnClick"),
      forms::intProperty<&TButton::tabOrder_>("TabOrder"),
  };
  static const forms::ClassInfo info{"TButton",
                                     &TControl::StaticClass(),
                                     [](TComponent* owner) -> TComponent* { return new TButton(owner); },
                                     properties,
                                     {},
                                     {}};
  return info;
}

void TButton::Click() {
  // Without a handler a click does nothing. Called directly, Click() lets the handler's errors
  // reach its caller, as the guard is entered only through buttonClicked().
  if (OnClick) OnClick(this);
}

void TButton::createHandle(forms::BackendForm& window) {
  // The back end keeps reporting presses to this object, so the window's button must be gone
  // before the TButton is freed.
  window.addButton(forms::ButtonSpec{bounds(), caption_}, *this);
}

void TButton::buttonClicked() {
  // The lambda captures nothing, so it converts to the plain function pointer that guard() takes.
  // The cast holds because dispatchEvent() passes this same button back.
  dispatchEvent([](TControl& self) { static_cast<TButton&>(self).Click(); });
}

// ---- TForm ------------------------------------------------------------------

TForm::TForm(TComponent* owner) : TControl(owner) { setClass(StaticClass()); }

// Runs before the TComponent destructor frees the children, because destroyWindow() still calls
// each control in controls_.
TForm::~TForm() { destroyWindow(); }

const forms::ClassInfo& TForm::StaticClass() {
  // ClientWidth and the inherited Width both write width_, and likewise for the heights, so the
  // one applied last wins.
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

// Takes no ownership: the control's owner frees it. Add controls before createWindow(), since one
// added later gets no part in the window.
void TForm::insertControl(TControl* control) {
  control->parent_ = this;
  controls_.push_back(control);
}

void TForm::createWindow(forms::Backend& backend, forms::FormHost& host) {
  // guard() uses host_ unchecked, so it is set before any button exists that could report an
  // event.
  host_ = &host;
  window_ = backend.createForm(forms::FormSpec{bounds(), caption_}, *this);
  // In tab order, ties in the order of the description: the back end gives
  // the focus to its controls in the order they are made.
  std::vector<TControl*> order;
  // upper_bound places a control after those with an equal tab order. With A=1, B=0, C=1 the list
  // grows as A, then B A, then B A C.
  for (TControl* control : controls_)
    order.insert(
        std::upper_bound(order.begin(), order.end(), control,
                         [](const TControl* a, const TControl* b) { return a->tabOrder_ < b->tabOrder_; }),
        control);
  for (TControl* control : order) control->createHandle(*window_);
}

// Children's parts first, then the window, which takes its buttons with it.
// The control objects themselves go afterwards, with the components.
void TForm::destroyWindow() {
  // A form whose loading failed has no window yet, and its destructor still comes through here.
  if (!window_) return;
  for (TControl* control : controls_) control->destroyHandle();
  window_.reset();
  host_ = nullptr;
}

void TForm::formClosed() {
  // Without a host, before createWindow() or after destroyWindow(), a close is ignored.
  if (host_) host_->formClosed(*this);
}

// Keeps a handler's error from unwinding into the back end's event code. A thrown int, say,
// reaches the host as an Exception with the stock message. An error thrown by HandleException
// itself is not caught here.
void TForm::guard(void (*handler)(TControl&), TControl& control) {
  try {
    handler(control);
  } catch (const std::exception& e) { host_->HandleException(e); } catch (...) {
    host_->HandleException(Exception(kUnknownErrorMessage));
  }
}
