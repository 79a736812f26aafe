#include "headless_backend.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "exception.h"
#include "formstream.h"
#include "headless_resources.h"

namespace forms {

namespace {

// In 64 bits: a description may put a rectangle anywhere in the 32-bit range.
bool inside(const Rect& r, std::int64_t x, std::int64_t y) {
  return x >= r.left && y >= r.top && x - r.left < r.width && y - r.top < r.height;
}

// Like a real screen, the model screen holds no window larger than this; a
// bigger client size from a description is cut down to it.
constexpr std::int32_t kMaxClientSize = 4096;

std::int32_t clientSize(std::int32_t stored) { return std::clamp(stored, 0, kMaxClientSize); }

// The form is the one window of the model screen, so its handle is a tag.
WindowHandle const kFormHandle = reinterpret_cast<WindowHandle>(1);

}  // namespace

EmbeddedResource::EmbeddedResource(const char* n, const std::uint8_t* d, std::size_t s) : name(n), data(d), size(s) {
  const_cast<std::vector<const EmbeddedResource*>&>(all()).push_back(this);
}

const std::vector<const EmbeddedResource*>& EmbeddedResource::all() {
  static std::vector<const EmbeddedResource*> resources;
  return resources;
}

HeadlessBackend::HeadlessBackend() {
  for (const EmbeddedResource* r : EmbeddedResource::all())
    resources_[upperCase(r->name)] = std::vector<std::uint8_t>(r->data, r->data + r->size);
}

HeadlessBackend::~HeadlessBackend() = default;

std::optional<std::vector<std::uint8_t>> HeadlessBackend::findResource(std::string_view name) {
  auto it = resources_.find(upperCase(name));
  if (it == resources_.end()) return std::nullopt;
  return it->second;
}

void HeadlessBackend::setResource(const std::string& name, std::vector<std::uint8_t> bytes) {
  resources_[upperCase(name)] = std::move(bytes);
}

void HeadlessBackend::removeResource(const std::string& name) { resources_.erase(upperCase(name)); }

Rgb HeadlessBackend::systemColour(int index) {
  // COLOR_BTNFACE; every other system colour of the model screen is black.
  return index == 15 ? kButtonFace : 0x000000;
}

WindowHandle HeadlessBackend::createForm(const FormSpec& params, FormEvents& events) {
  if (formEvents_) throw Exception("the headless screen holds one window");
  form_ = params;
  formEvents_ = &events;
  clientWidth_ = clientSize(params.bounds.width);
  clientHeight_ = clientSize(params.bounds.height);
  render();
  return kFormHandle;
}

WindowHandle HeadlessBackend::createButton(WindowHandle, const ButtonSpec& params, ButtonEvents& events) {
  buttons_.push_back(Button{params, &events});
  render();
  return reinterpret_cast<WindowHandle>(std::uintptr_t(buttons_.size() + 1));
}

std::unique_ptr<BackendCanvas> HeadlessBackend::createCanvas(WindowHandle, Rect area) {
  canvasAreas_.push_back(area);
  return std::make_unique<HeadlessCanvas>(*this, area);
}

void HeadlessBackend::render() {
  image_.assign(std::size_t(std::max(clientWidth_, 0)) * std::size_t(std::max(clientHeight_, 0)), kButtonFace);
  for (const Button& b : buttons_) {
    const Rect& r = b.params.bounds;
    // Right and bottom edges in 64 bits: a button may lie anywhere.
    const std::int64_t right = std::int64_t(r.left) + r.width, bottom = std::int64_t(r.top) + r.height;
    for (std::int64_t y = std::max(r.top, 0); y < std::min<std::int64_t>(bottom, clientHeight_); ++y)
      for (std::int64_t x = std::max(r.left, 0); x < std::min<std::int64_t>(right, clientWidth_); ++x) {
        bool edge = x == r.left || y == r.top || x == right - 1 || y == bottom - 1;
        image_[std::size_t(y) * std::size_t(clientWidth_) + std::size_t(x)] = edge ? kButtonBorder : kButtonBody;
      }
  }
}

Rgb HeadlessBackend::pixel(std::int32_t x, std::int32_t y) const {
  if (!inside(Rect{0, 0, clientWidth_, clientHeight_}, x, y)) throw Exception("pixel outside the client area");
  return image_[std::size_t(y) * std::size_t(clientWidth_) + std::size_t(x)];
}

void HeadlessBackend::run(WindowHandle) {
  visible_ = true;
  render();
  focus_ = -1;
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    if (focus_ < 0 || buttons_[i].params.tabOrder < buttons_[std::size_t(focus_)].params.tabOrder) focus_ = int(i);
  if (script_) script_(*this);
  else defaultSession();
  if (!quitRequested_) close();
}

void HeadlessBackend::click(std::int32_t x, std::int32_t y) {
  if (!visible_ || quitRequested_ || !inside(Rect{0, 0, clientWidth_, clientHeight_}, x, y)) return;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (inside(buttons_[i].params.bounds, x, y)) {
      focus_ = int(i);
      buttons_[i].events->buttonClicked();
      return;
    }
  }
}

void HeadlessBackend::press(Key key) {
  if (!visible_ || quitRequested_ || focus_ < 0) return;
  switch (key) {
    case Key::Space:
    case Key::Enter: buttons_[std::size_t(focus_)].events->buttonClicked(); break;
    case Key::Tab: focus_ = (focus_ + 1) % int(buttons_.size()); break;
    case Key::Escape: break;  // no cancel button
  }
}

void HeadlessBackend::repaint() {
  if (visible_) render();
}

void HeadlessBackend::resize(std::int32_t w, std::int32_t h) {
  clientWidth_ = clientSize(w);
  clientHeight_ = clientSize(h);
  render();
}

void HeadlessBackend::close() {
  if (!formEvents_ || !visible_) return;
  visible_ = false;
  formEvents_->formClosed();
}

Answer HeadlessBackend::messageBox(std::string_view title, std::string_view text) {
  Answer answer = Answer::Ok;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  messageBoxes_.push_back(MessageBox{std::string(title), std::string(text), answer});
  std::cerr << "[" << title << "] " << text << " -> " << (answer == Answer::Ok ? "OK" : "Cancel") << "\n";
  return answer;
}

void HeadlessBackend::defaultSession() {
  if (buttons_.empty() || canvasAreas_.empty()) return;
  const Rect& b = buttons_.front().params.bounds;
  click(b.left + b.width / 2, b.top + b.height / 2);

  const Rect& area = canvasAreas_.front();
  std::size_t shown = std::size_t(std::count_if(writes_.begin(), writes_.end(), [](auto& w) { return w.shown; }));
  std::cout << form_.caption << ": client area " << clientWidth_ << " x " << clientHeight_ << ", drawing area "
            << area.width << " x " << area.height << " at (" << area.left << ", " << area.top << ")\n"
            << "pressed " << buttons_.front().params.caption << ": " << writes_.size() << " pixel writes, " << shown
            << " on the screen";
  if (!writes_.empty())
    std::cout << ", from (" << writes_.front().x << ", " << writes_.front().y << ") to (" << writes_.back().x << ", "
              << writes_.back().y << ")";
  std::cout << "\n\nthe drawing area, one character per 8 x 8 pixels:\n";
  constexpr int kCell = 8;
  for (std::int32_t cy = 0; cy < area.height; cy += kCell) {
    std::string row;
    for (std::int32_t cx = 0; cx < area.width; cx += kCell) {
      bool ink = false;
      for (std::int32_t y = cy; y < std::min(cy + kCell, area.height) && !ink; ++y)
        for (std::int32_t x = cx; x < std::min(cx + kCell, area.width) && !ink; ++x)
          ink = pixel(area.left + x, area.top + y) != kButtonFace;
      row += ink ? '#' : '.';
    }
    std::cout << row << "\n";
  }
}

}  // namespace forms
