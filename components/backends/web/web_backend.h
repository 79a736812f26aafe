// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The web back end: the program's windows as elements of a web page, built
// with Emscripten to WebAssembly. Only this folder sees Emscripten and the
// page (web_page.js is the page's side of it).
//
// A form is a window drawn by the page (frame, caption bar, client area in
// the button face), a button is a real <button>, a drawing area a <canvas>
// that each pixel is written to with a 1 x 1 fillRect. The back end does not
// wait: run() shows the window and returns, and the program's start with
// it, to the browser, which paints and takes input. The page's listeners
// put what happens into a queue and hand each event in turn to web_event,
// run to its end before the next; the message box's answer comes so too,
// and goes to the function the core gave with the question.
#pragma once

#include "backend.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

class WebBackend;

// The window of a form, owned by the core; `id` names it to the page.
class WebForm final : public BackendForm {
 public:
  WebForm(WebBackend& backend, const FormSpec& params, FormEvents& events);
  // Removes the window and its controls from the page without reporting a
  // close.
  ~WebForm() override;
  WebForm(const WebForm&) = delete;
  WebForm& operator=(const WebForm&) = delete;

  void addButton(const ButtonSpec& params, ButtonEvents& events) override;
  std::unique_ptr<BackendCanvas> createCanvas(Rect area) override;

  int id() const { return id_; }
  FormEvents& events() const { return *events_; }

 private:
  WebBackend& backend_;
  int id_;
  FormEvents* events_;
  std::vector<int> buttons_;
};

// Pixels on a form's client area, through the page's <canvas> for the
// drawing area; the core destroys it before the form.
class WebCanvas final : public BackendCanvas {
 public:
  WebCanvas(int formId, Rect area);
  ~WebCanvas() override;
  void setPixel(std::int32_t x, std::int32_t y, Rgb colour) override;
  Rgb systemColour(int index) override;

 private:
  int id_;
  Rect area_;
};

class WebBackend final : public Backend {
 public:
  WebBackend() = default;
  ~WebBackend() override = default;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  // Shows the program's icon (MAINICON) on the page and in its tab.
  void start() override;
  std::optional<std::vector<std::uint8_t>> findResource(std::string_view name) override;
  std::string applicationTitle() override;

  std::unique_ptr<BackendForm> createForm(const FormSpec& params, FormEvents& events) override;

  // Shows the form and returns.
  void run(BackendForm& mainForm) override;
  void quit() override { quit_ = true; }

  // The page's <dialog>, shown modal; its answer comes with a later event.
  void askUser(std::string_view title, std::string_view text, std::function<void(Answer)> answered) override;
  // A page cannot wait for the answer: the box is shown, and Cancel
  // answered at once, as for a box closed unanswered. (The core asks
  // through askUser.)
  Answer messageBox(std::string_view title, std::string_view text) override;
  bool waits() const override { return false; }
  void whenQuit(std::function<int()> end) override { end_ = std::move(end); }

  // One event from the page (web_event), handed to whom it is for; after
  // the one in which quit() was called, the program is ended.
  void handleEvent(int event);

  // ---- For the forms ----
  void addForm(WebForm& form) { forms_[form.id()] = &form; }
  void removeForm(const WebForm& form) { forms_.erase(form.id()); }
  void addButton(int id, ButtonEvents& events) { buttons_[id] = &events; }
  void removeButton(int id) { buttons_.erase(id); }

 private:
  // One event from the page's queue, handed to whom it is for. An event for
  // a window or button that has gone is dropped.
  void dispatch(int kind, int id);

  // The page hands its events on from now on.
  void listen();

  const std::vector<std::uint8_t>& resources();
  // The page's icons: every image of MAINICON, once.
  void showPageIcons();

  std::optional<std::vector<std::uint8_t>> resources_;
  std::map<int, WebForm*> forms_;
  std::map<int, ButtonEvents*> buttons_;
  // The open box's question, until it is answered.
  std::function<void(Answer)> answered_;
  std::function<int()> end_;
  bool quit_ = false;
  bool pageIconsShown_ = false;
};

}  // namespace forms
