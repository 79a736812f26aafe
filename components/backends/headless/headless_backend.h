// A screen of its own for host runs and tests: one window's client area as an
// image, the ordered list of every pixel write, and scripted user input that
// enters the core through the same event sinks as on Windows.
//
// Coordinates: the image is the window's client area, (0, 0) its top-left
// pixel, y downwards; pixel writes are recorded in the drawing area's own
// coordinates, as the canvas received them.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backend.h"

namespace forms {

class HeadlessCanvas;

class HeadlessBackend : public Backend {
 public:
  // The system colours of the model screen.
  static constexpr Rgb kButtonFace = 0xF0F0F0;
  static constexpr Rgb kButtonBody = 0xE1E1E1;
  static constexpr Rgb kButtonBorder = 0xADADAD;

  enum class Key { Space, Enter, Tab, Escape };

  struct PixelWrite {
    std::int32_t x, y;
    Rgb colour;
    bool shown;  // inside the drawing area and the visible client area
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

  // ---- Backend ----
  std::optional<std::vector<std::uint8_t>> findResource(std::string_view name) override;
  Rgb systemColour(int index) override;
  std::string applicationTitle() override { return "linedraw"; }
  WindowHandle createForm(const FormSpec& params, FormEvents& events) override;
  WindowHandle createButton(WindowHandle form, const ButtonSpec& params, ButtonEvents& events) override;
  std::unique_ptr<BackendCanvas> createCanvas(WindowHandle form, Rect area) override;
  void run(WindowHandle mainForm) override;
  void quit() override { quitRequested_ = true; }
  Answer messageBox(std::string_view title, std::string_view text) override;

  // ---- Setting the scene ----
  void setResource(const std::string& name, std::vector<std::uint8_t> bytes);
  void removeResource(const std::string& name);
  // The user's part while run() is in progress. Without a script the user
  // presses the first button once and the outcome is printed to stdout. When
  // the script returns and the program still runs, the user closes the window.
  void onRun(std::function<void(HeadlessBackend&)> script) { script_ = std::move(script); }
  // Answers for the coming message boxes, in order; OK when none is left.
  void answerNext(Answer answer) { answers_.push_back(answer); }

  // ---- The user ----
  void click(std::int32_t clientX, std::int32_t clientY);
  void press(Key key);
  void repaint();  // the window system has the window repainted
  void resize(std::int32_t clientWidth, std::int32_t clientHeight);
  void close();

  // ---- What there is to see ----
  bool hasWindow() const { return formEvents_ != nullptr; }
  bool visible() const { return visible_; }
  const FormSpec& form() const { return form_; }
  std::int32_t clientWidth() const { return clientWidth_; }
  std::int32_t clientHeight() const { return clientHeight_; }
  Rgb pixel(std::int32_t clientX, std::int32_t clientY) const;
  const std::vector<Rgb>& image() const { return image_; }
  const std::vector<Button>& buttons() const { return buttons_; }
  // Index into buttons(), or -1.
  int focus() const { return focus_; }
  const std::vector<Rect>& canvasAreas() const { return canvasAreas_; }
  const std::vector<PixelWrite>& writes() const { return writes_; }
  void clearWrites() { writes_.clear(); }
  const std::vector<MessageBox>& messageBoxes() const { return messageBoxes_; }
  bool quitRequested() const { return quitRequested_; }

 private:
  friend class HeadlessCanvas;
  void write(const Rect& area, std::int32_t x, std::int32_t y, Rgb colour);
  void render();
  void defaultSession();

  std::map<std::string, std::vector<std::uint8_t>> resources_;  // by upper-case name
  FormSpec form_;
  FormEvents* formEvents_ = nullptr;
  std::int32_t clientWidth_ = 0, clientHeight_ = 0;
  bool visible_ = false;
  std::vector<Rgb> image_;
  std::vector<Button> buttons_;
  int focus_ = -1;
  std::vector<Rect> canvasAreas_;
  std::vector<PixelWrite> writes_;
  std::vector<MessageBox> messageBoxes_;
  std::deque<Answer> answers_;
  std::function<void(HeadlessBackend&)> script_;
  bool quitRequested_ = false;
};

class HeadlessCanvas final : public BackendCanvas {
 public:
  HeadlessCanvas(HeadlessBackend& screen, Rect area) : screen_(screen), area_(area) {}
  void setPixel(std::int32_t x, std::int32_t y, Rgb colour) override { screen_.write(area_, x, y, colour); }

 private:
  HeadlessBackend& screen_;
  Rect area_;
};

// Inline: every pixel of a line comes through here.
inline void HeadlessBackend::write(const Rect& area, std::int32_t x, std::int32_t y, Rgb colour) {
  bool shown = false;
  if (visible_ && x >= 0 && y >= 0 && x < area.width && y < area.height) {
    // The area may lie anywhere, so the client coordinates are 64-bit sums.
    std::int64_t cx = std::int64_t(area.left) + x, cy = std::int64_t(area.top) + y;
    shown = cx >= 0 && cy >= 0 && cx < clientWidth_ && cy < clientHeight_;
    if (shown) image_[std::size_t(cy) * std::size_t(clientWidth_) + std::size_t(cx)] = colour;
  }
  writes_.push_back(PixelWrite{x, y, colour, shown});
}

}  // namespace forms
