// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// A screen of its own, for host runs and tests: one window's client area as
// an image, the ordered list of the pixel writes that reached it, and input
// (clicks, keys, repaints, resizes, closing) that enters the core through the
// same event sinks as on Windows. Who plays the user is not the screen's
// business: run() hands control to the session installed with onRun().
//
// Coordinates are the window's client area: (0, 0) its top-left pixel, y
// downwards.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "backend.h"

namespace forms {

class HeadlessForm;

class HeadlessBackend : public Backend {
 public:
  // The system colours of the model screen.
  static constexpr Rgb kButtonFace = 0xF0F0F0;
  static constexpr Rgb kButtonBody = 0xE1E1E1;
  static constexpr Rgb kButtonBorder = 0xADADAD;
  // The model screen's size, the commonest desktop's: the largest client
  // area a window gets.
  static constexpr std::int32_t kScreenWidth = 1920;
  static constexpr std::int32_t kScreenHeight = 1080;

  enum class Key { Space, Enter, Tab, Escape };

  struct PixelWrite {
    std::int32_t x, y;  // client coordinates
    Rgb colour;
    bool shown;  // inside the visible client area
    bool operator==(const PixelWrite&) const = default;
  };

  struct Button {
    ButtonSpec params;
    ButtonEvents* events;
  };

  struct MessageBox {
    std::string title, text;
    Answer answer;
  };

  HeadlessBackend();
  ~HeadlessBackend() override;
  // One screen: its window and canvases point to it, and its record to
  // its own storage.
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  // ---- Backend ----
  void start() override { started_ = true; }
  std::optional<std::vector<std::uint8_t>> findResource(std::string_view name) override;
  std::string applicationTitle() override { return "linedraw"; }
  std::unique_ptr<BackendForm> createForm(const FormSpec& params, FormEvents& events) override;
  void run(BackendForm& mainForm) override;
  void quit() override { quitRequested_ = true; }
  Answer messageBox(std::string_view title, std::string_view text) override;

  // ---- Setting the scene ----
  void setResource(const std::string& name, std::vector<std::uint8_t> bytes);
  void removeResource(const std::string& name);
  // The user's part while run() is in progress. When the session returns
  // (or without one) and the program still runs, the user closes the window.
  void onRun(std::function<void(HeadlessBackend&)> session) { session_ = std::move(session); }
  // Answers for the coming message boxes, in order; OK when none is left.
  void answerNext(Answer answer) { answers_.push_back(answer); }
  // From now on the window has no drawing surface: every pixel write fails.
  void refuseDrawing() { refuseDrawing_ = true; }

  // ---- The user ----
  void click(std::int32_t clientX, std::int32_t clientY);
  void press(Key key);
  void repaint();  // the window system has the window repainted
  void resize(std::int32_t clientWidth, std::int32_t clientHeight);
  void close();

  // ---- What there is to see ----
  bool started() const { return started_; }
  int formsCreated() const { return formsCreated_; }
  bool hasWindow() const { return form_ != nullptr; }
  bool visible() const { return visible_; }
  const FormSpec& form() const { return formSpec_; }
  std::int32_t clientWidth() const { return clientWidth_; }
  std::int32_t clientHeight() const { return clientHeight_; }
  Rgb pixel(std::int32_t clientX, std::int32_t clientY) const;
  const std::vector<Rgb>& image() const { return image_; }
  const std::vector<Button>& buttons() const { return buttons_; }
  // Index into buttons(), or -1.
  int focus() const { return focus_; }
  const std::vector<Rect>& canvasAreas() const { return canvasAreas_; }
  std::span<const PixelWrite> writes() const { return {writes_.data(), recordEnd_}; }
  void clearWrites() { recordEnd_ = writes_.data(); }
  const std::vector<MessageBox>& messageBoxes() const { return messageBoxes_; }
  bool quitRequested() const { return quitRequested_; }

 private:
  friend class HeadlessForm;
  friend class HeadlessCanvas;
  void write(std::int32_t x, std::int32_t y, Rgb colour);
  void recordGrowing(const PixelWrite& write);
  void formDestroyed();
  void render();

  std::map<std::string, std::vector<std::uint8_t>> resources_;  // by upper-case name
  bool started_ = false;
  int formsCreated_ = 0;
  HeadlessForm* form_ = nullptr;
  FormSpec formSpec_;
  std::int32_t clientWidth_ = 0, clientHeight_ = 0;
  bool visible_ = false;
  bool refuseDrawing_ = false;
  std::vector<Rgb> image_;
  std::vector<Button> buttons_;
  int focus_ = -1;
  std::vector<Rect> canvasAreas_;
  // The record: writes_ up to recordEnd_; the rest is room for more.
  std::vector<PixelWrite> writes_;
  PixelWrite* recordEnd_ = nullptr;
  std::vector<MessageBox> messageBoxes_;
  std::deque<Answer> answers_;
  std::function<void(HeadlessBackend&)> session_;
  bool quitRequested_ = false;
};

// The one window of the model screen.
class HeadlessForm final : public BackendForm {
 public:
  HeadlessForm(HeadlessBackend& screen, FormEvents& events) : screen_(screen), events_(events) {}
  ~HeadlessForm() override { screen_.formDestroyed(); }
  void addButton(const ButtonSpec& params, ButtonEvents& events) override;
  std::unique_ptr<BackendCanvas> createCanvas(Rect area) override;
  FormEvents& events() const { return events_; }

 private:
  HeadlessBackend& screen_;
  FormEvents& events_;
};

class HeadlessCanvas final : public BackendCanvas {
 public:
  explicit HeadlessCanvas(HeadlessBackend& screen) : screen_(screen) {}
  void setPixel(std::int32_t x, std::int32_t y, Rgb colour) override { screen_.write(x, y, colour); }
  // COLOR_BTNFACE; every other system colour of the model screen is black.
  Rgb systemColour(int index) override { return index == 15 ? HeadlessBackend::kButtonFace : 0x000000; }

 private:
  HeadlessBackend& screen_;
};

// Inline: every pixel of a line comes through here. The record grows out of
// line, so that the usual write, into room already there, is a few stores
// that save no registers.
inline void HeadlessBackend::write(std::int32_t x, std::int32_t y, Rgb colour) {
  if (!form_ || refuseDrawing_) pixelNotDrawn();
  // The client size is never negative: one unsigned compare a side.
  bool shown = visible_ && std::uint32_t(x) < std::uint32_t(clientWidth_) &&
               std::uint32_t(y) < std::uint32_t(clientHeight_);
  if (shown) image_[std::size_t(y) * std::size_t(clientWidth_) + std::size_t(x)] = colour;
  if (recordEnd_ == std::to_address(writes_.end())) [[unlikely]]
    return recordGrowing(PixelWrite{x, y, colour, shown});
  *recordEnd_++ = PixelWrite{x, y, colour, shown};
}

}  // namespace forms
