// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "headless_backend.h"

#include <algorithm>

#include "exception.h"
#include "headless_resources.h"
#include "names.h"

namespace forms {

namespace {

// In 64 bits: a description may put a rectangle anywhere in the 32-bit range.
bool inside(const Rect& r, std::int64_t x, std::int64_t y) {
  return x >= r.left && y >= r.top && x - r.left < r.width && y - r.top < r.height;
}

// As Windows does, the model screen holds no window larger than itself: a
// bigger client size from a description is cut down to the screen's, so
// what a window costs (its image, each repaint) follows the screen, never
// the description.
std::int32_t shownWidth(std::int32_t stored) { return std::clamp(stored, 0, HeadlessBackend::kScreenWidth); }
std::int32_t shownHeight(std::int32_t stored) {
  return std::clamp(stored, 0, HeadlessBackend::kScreenHeight);
}

}  // namespace

EmbeddedResource::EmbeddedResource(const char* n, const std::uint8_t* d, std::size_t s)
    : name(n), data(d), size(s) {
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

std::unique_ptr<BackendForm> HeadlessBackend::createForm(const FormSpec& params, FormEvents& events) {
  if (!started_) throw Exception("the headless screen was not started");
  if (form_) throw Exception("the headless screen holds one window");
  auto form = std::make_unique<HeadlessForm>(*this, events);
  form_ = form.get();
  ++formsCreated_;
  formSpec_ = params;
  clientWidth_ = shownWidth(params.bounds.width);
  clientHeight_ = shownHeight(params.bounds.height);
  return form;
}

void HeadlessForm::addButton(const ButtonSpec& params, ButtonEvents& events) {
  screen_.buttons_.push_back(HeadlessBackend::Button{params, &events});
  if (screen_.visible_) screen_.render();
}

std::unique_ptr<BackendCanvas> HeadlessForm::createCanvas(Rect area) {
  screen_.canvasAreas_.push_back(area);
  return std::make_unique<HeadlessCanvas>(screen_);
}

void HeadlessBackend::recordGrowing(const PixelWrite& write) {
  std::size_t count = std::size_t(recordEnd_ - writes_.data());
  writes_.resize(std::max<std::size_t>(64, writes_.size() * 2));
  recordEnd_ = writes_.data() + count;
  *recordEnd_++ = write;
}

void HeadlessBackend::formDestroyed() {
  form_ = nullptr;
  visible_ = false;
  buttons_.clear();
  focus_ = -1;
  canvasAreas_.clear();
  image_.clear();
  clientWidth_ = clientHeight_ = 0;
}

// The image is made when the window is shown, and again on each repaint:
// nothing is drawn for a window nobody sees yet.
void HeadlessBackend::render() {
  image_.assign(std::size_t(clientWidth_) * std::size_t(clientHeight_), kButtonFace);
  for (const Button& b : buttons_) {
    const Rect& r = b.params.bounds;
    // Right and bottom edges in 64 bits: a button may lie anywhere.
    const std::int64_t right = std::int64_t(r.left) + r.width, bottom = std::int64_t(r.top) + r.height;
    for (std::int64_t y = std::max(r.top, 0); y < std::min<std::int64_t>(bottom, clientHeight_); ++y)
      for (std::int64_t x = std::max(r.left, 0); x < std::min<std::int64_t>(right, clientWidth_); ++x) {
        bool edge = x == r.left || y == r.top || x == right - 1 || y == bottom - 1;
        image_[std::size_t(y) * std::size_t(clientWidth_) + std::size_t(x)] =
            edge ? kButtonBorder : kButtonBody;
      }
  }
}

Rgb HeadlessBackend::pixel(std::int32_t x, std::int32_t y) const {
  if (!visible_) throw Exception("no window is shown");
  if (!inside(Rect{0, 0, clientWidth_, clientHeight_}, x, y))
    throw Exception("pixel outside the client area");
  return image_[std::size_t(y) * std::size_t(clientWidth_) + std::size_t(x)];
}

void HeadlessBackend::run(BackendForm& mainForm) {
  if (&mainForm != form_) throw Exception("the headless screen runs its own window only");
  visible_ = true;
  render();
  // The first button made has the focus: the core makes them in tab order.
  focus_ = buttons_.empty() ? -1 : 0;
  if (session_) session_(*this);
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
  if (!form_) return;
  clientWidth_ = shownWidth(w);
  clientHeight_ = shownHeight(h);
  if (visible_) render();
}

void HeadlessBackend::close() {
  if (!form_ || !visible_) return;
  visible_ = false;
  form_->events().formClosed();
}

Answer HeadlessBackend::messageBox(std::string_view title, std::string_view text) {
  Answer answer = Answer::Ok;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  messageBoxes_.push_back(MessageBox{std::string(title), std::string(text), answer});
  return answer;
}

}  // namespace forms
