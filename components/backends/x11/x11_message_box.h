// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The X11 back end's own message box.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "x11_toplevel.h"

namespace forms {

// The back end's own modal message box: the text wrapped, OK and Cancel,
// OK focused; Enter presses the focused button, Escape is Cancel.
class X11MessageBox final : public X11TopLevel {
 public:
  X11MessageBox(X11Connection& connection, X11EventLoop& loop, std::string_view title, std::string_view text,
                X11TopLevel* owner);
  ~X11MessageBox() override;

  bool answered() const { return answer_.has_value(); }
  Answer answer() const { return answer_.value_or(Answer::Cancel); }

 private:
  class Label;
  void closeRequested() override { answer_ = Answer::Cancel; }
  void releaseControls() override;
  bool keyPressed(KeySym key) override;

  std::unique_ptr<Label> label_;
  std::optional<Answer> answer_;
};

}  // namespace forms
