// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The controls a window description can hold, and the window itself. A
// window reports to the application through the FormHost the application
// installs; controls never name the application.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "classes.h"
#include "graphics.h"

class TForm;

namespace forms {

// What a window needs from the program around it, installed when the window
// is created.
class FormHost {
 public:
  // The default handling of an error that escaped an event's handler.
  virtual void HandleException(const std::exception& error) = 0;
  // The user closed `form`.
  virtual void formClosed(TForm& form) = 0;

 protected:
  ~FormHost() = default;
};

}  // namespace forms

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  static const forms::ClassInfo& StaticClass();

  std::int32_t Left() const { return left_; }
  std::int32_t Top() const { return top_; }
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  const std::string& Caption() const { return caption_; }
  TForm* Parent() const { return parent_; }

 protected:
  friend class TForm;
  forms::Rect bounds() const { return {left_, top_, width_, height_}; }
  // Makes the control's part of the parent's window, and takes it away again
  // before the window goes.
  virtual void createHandle(forms::BackendForm&) {}
  virtual void destroyHandle() {}
  // Runs what an event of this control does, inside the window's error guard.
  void dispatchEvent(void (*handler)(TControl& control));

  std::int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  std::string caption_;
  // Published by the controls that take the focus; the window creates them
  // in this order, which is the order the focus moves in.
  std::int32_t tabOrder_ = 0;

 private:
  TForm* parent_ = nullptr;
};

// A windowless drawing area: it owns no window, and its canvas draws on the
// parent window's surface inside the area's rectangle.
class TPaintBox : public TControl {
 public:
  explicit TPaintBox(TComponent* owner);
  static const forms::ClassInfo& StaticClass();

  TCanvas* const Canvas;

 private:
  void createHandle(forms::BackendForm& window) override;
  void destroyHandle() override;
  std::unique_ptr<TCanvas> canvas_;
};

class TButton : public TControl, private forms::ButtonEvents {
 public:
  explicit TButton(TComponent* owner);
  static const forms::ClassInfo& StaticClass();

  TNotifyEvent OnClick;
  std::int32_t TabOrder() const { return tabOrder_; }
  // Raises the click event. A press on the screen comes here through the
  // window's error guard.
  void Click();

 private:
  void createHandle(forms::BackendForm& window) override;
  void buttonClicked() override;
};

class TForm : public TControl, private forms::FormEvents {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;
  static const forms::ClassInfo& StaticClass();

  // For a window the stored width and height are the client size.
  std::int32_t ClientWidth() const { return width_; }
  std::int32_t ClientHeight() const { return height_; }
  const std::vector<TControl*>& Controls() const { return controls_; }

  bool HandleAllocated() const { return window_ != nullptr; }

  // Internal: the loader adds each child control here, and the application
  // creates the window once the whole description has been applied.
  void insertControl(TControl* control);
  void createWindow(forms::Backend& backend, forms::FormHost& host);
  forms::BackendForm& window() const { return *window_; }

 private:
  friend class TControl;
  void formClosed() override;
  // The one error guard of the events: whatever escapes `handler` goes to
  // the host's default handling.
  void guard(void (*handler)(TControl&), TControl& control);
  void destroyWindow();

  std::unique_ptr<forms::BackendForm> window_;
  forms::FormHost* host_ = nullptr;
  std::vector<TControl*> controls_;
};
