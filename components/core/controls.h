// The controls a window description can hold, and the window itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "classes.h"
#include "graphics.h"

class TForm;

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
  // Makes the control's part of the parent's window.
  virtual void createHandle(forms::Backend&, forms::WindowHandle) {}

  std::int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  std::string caption_;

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
  void createHandle(forms::Backend& backend, forms::WindowHandle form) override;
  std::unique_ptr<TCanvas> canvas_;
};

class TButton : public TControl, private forms::ButtonEvents {
 public:
  explicit TButton(TComponent* owner);
  static const forms::ClassInfo& StaticClass();

  TNotifyEvent OnClick;
  std::int32_t TabOrder() const { return tabOrder_; }
  // Raises the click event; presses arrive here through the application's
  // event dispatch.
  void Click();

 private:
  void createHandle(forms::Backend& backend, forms::WindowHandle form) override;
  void buttonClicked() override;
  std::int32_t tabOrder_ = 0;
};

class TForm : public TControl, private forms::FormEvents {
 public:
  explicit TForm(TComponent* owner);
  static const forms::ClassInfo& StaticClass();

  // For a window the stored width and height are the client size.
  std::int32_t ClientWidth() const { return width_; }
  std::int32_t ClientHeight() const { return height_; }
  const std::vector<TControl*>& Controls() const { return controls_; }

  bool HandleAllocated() const { return handle_ != nullptr; }
  forms::WindowHandle Handle() const { return handle_; }

  // Internal: the loader adds each child control here, and the application
  // creates the window once the whole description has been applied.
  void insertControl(TControl* control);
  void createWindow(forms::Backend& backend);

 private:
  void formClosed() override;

  forms::WindowHandle handle_ = nullptr;
  std::vector<TControl*> controls_;
};
