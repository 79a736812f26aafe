// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The Wayland back end's own message box.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wayland_toplevel.h"

namespace forms {

// The back end's own modal message box: a top-level of a fixed size, the
// frame's child of its owner's, with the text wrapped, OK and Cancel, OK
// focused; Enter presses the focused button, Escape is Cancel, closing it
// is Cancel.
class WaylandMessageBox final : public WaylandTopLevel {
 public:
  WaylandMessageBox(WaylandConnection& connection, WaylandEventLoop& loop, std::string_view title,
                    std::string_view text);
  ~WaylandMessageBox() override;

  bool answered() const { return answer_.has_value(); }
  Answer answer() const { return answer_.value_or(Answer::Cancel); }

 private:
  void userClose() override { answer_ = Answer::Cancel; }
  bool keyPressed(xkb_keysym_t key) override;
  void paintContent() override;

  std::string text_;
  Rect textArea_;  // in the program's pixels
  std::optional<Answer> answer_;
};

}  // namespace forms
