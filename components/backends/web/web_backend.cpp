// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <iterator>

#include "icon_images.h"
#include "resource_records.h"
#include "system_colours.h"

// The page's side: each of these calls into LinedrawPage (web_page.js).
// Strings go as UTF-8 pointer and length. Their bodies are JavaScript, which
// clang-format would lay out as C++.
// clang-format off

EM_JS(int, web_resources_size, (), { return LinedrawPage.resources().length; });
EM_JS(void, web_resources_copy, (std::uint8_t* to), {
  HEAPU8.set(LinedrawPage.resources(), to);
});
// How many device pixels across the caption's icon covers, at the page's
// device pixel ratio.
EM_JS(int, web_caption_icon_side, (), { return LinedrawPage.captionIconSide(); });
// The caption's icon: one image, `width` x `height` pixels as RGBA bytes.
EM_JS(void, web_set_caption_icon, (int width, int height, const std::uint8_t* rgba), {
  LinedrawPage.setCaptionIcon({width: width, height: height,
                               rgba: HEAPU8.slice(rgba, rgba + 4 * width * height)});
});
// The page's icons: `count` images, their widths and heights in `sizes`,
// their pixels one after the other in `rgba`.
EM_JS(void, web_set_page_icons, (const std::uint32_t* sizes, const std::uint8_t* rgba, int count), {
  var images = [];
  for (var i = 0, at = rgba; i < count; i++) {
    var w = HEAPU32[(sizes >> 2) + 2 * i], h = HEAPU32[(sizes >> 2) + 2 * i + 1];
    images.push({width: w, height: h, rgba: HEAPU8.slice(at, at + 4 * w * h)});
    at += 4 * w * h;
  }
  LinedrawPage.setPageIcons(images);
});
EM_JS(int, web_program_name, (char* to, int capacity), {
  return stringToUTF8(LinedrawPage.programName(), to, capacity);
});
EM_JS(int, web_create_form, (int left, int top, int width, int height, const char* caption,
                             int captionSize),
      {
        return LinedrawPage.createForm(left, top, width, height,
                                       UTF8ToString(caption, captionSize));
      });
EM_JS(void, web_destroy_form, (int form), { LinedrawPage.destroyForm(form); });
EM_JS(int, web_add_button, (int form, int left, int top, int width, int height,
                            const char* caption, int captionSize),
      {
        return LinedrawPage.addButton(form, left, top, width, height,
                                      UTF8ToString(caption, captionSize));
      });
EM_JS(int, web_add_canvas, (int form, int left, int top, int width, int height), {
  return LinedrawPage.addCanvas(form, left, top, width, height);
});
EM_JS(void, web_remove_canvas, (int canvas), { LinedrawPage.removeCanvas(canvas); });
EM_JS(int, web_fill_pixel, (int canvas, int x, int y, int rgb), {
  return LinedrawPage.fillPixel(canvas, x, y, rgb);
});
EM_JS(void, web_repaint, (int form), { LinedrawPage.repaint(form); });
EM_JS(void, web_show_form, (int form), { LinedrawPage.showForm(form); });
EM_JS(void, web_open_box, (const char* title, int titleSize, const char* text, int textSize), {
  LinedrawPage.openBox(UTF8ToString(title, titleSize), UTF8ToString(text, textSize));
});
EM_JS(void, web_close_box, (), { LinedrawPage.closeBox(); });
// From now on the page hands each event to web_event as it comes.
EM_JS(void, web_listen, (), { LinedrawPage.listen(); });
EM_JS(void, web_ended, (int status), { LinedrawPage.ended(status); });
// clang-format on

namespace forms {

namespace {

// What web_event is given: the kind in the low bits, the window's or
// button's id above (as LinedrawPage.event makes it).
constexpr int kKindBits = 3;
enum Kind { kClick = 1, kClose = 2, kRepaint = 3, kOk = 4, kCancel = 5, kIcons = 6 };

// An image's ARGB pixels as the RGBA bytes a canvas takes, after `out`.
void appendRgba(const IconImage& image, std::vector<std::uint8_t>& out) {
  std::size_t at = out.size();
  out.resize(at + 4 * image.argb.size());
  for (std::uint32_t argb : image.argb) {
    out[at++] = std::uint8_t(argb >> 16);
    out[at++] = std::uint8_t(argb >> 8);
    out[at++] = std::uint8_t(argb);
    out[at++] = std::uint8_t(argb >> 24);
  }
}

int size(std::string_view s) { return int(std::min<std::size_t>(s.size(), 1 << 30)); }

// The one back end of the program, for the page's events.
WebBackend* listener = nullptr;

}  // namespace

// ---- WebForm ------------------------------------------------------------------

WebForm::WebForm(WebBackend& backend, const FormSpec& params, FormEvents& events)
    : backend_(backend), events_(&events) {
  const Rect& b = params.bounds;
  id_ = web_create_form(b.left, b.top, b.width, b.height, params.caption.data(), size(params.caption));
  backend_.addForm(*this);
}

WebForm::~WebForm() {
  for (int button : buttons_) backend_.removeButton(button);
  backend_.removeForm(*this);
  web_destroy_form(id_);
}

void WebForm::addButton(const ButtonSpec& params, ButtonEvents& events) {
  const Rect& b = params.bounds;
  int id = web_add_button(id_, b.left, b.top, b.width, b.height, params.caption.data(), size(params.caption));
  buttons_.push_back(id);
  backend_.addButton(id, events);
}

std::unique_ptr<BackendCanvas> WebForm::createCanvas(Rect area) {
  return std::make_unique<WebCanvas>(id_, area);
}

// ---- WebCanvas ----------------------------------------------------------------

WebCanvas::WebCanvas(int formId, Rect area)
    : id_(web_add_canvas(formId, area.left, area.top, area.width, area.height)), area_(area) {}

WebCanvas::~WebCanvas() { web_remove_canvas(id_); }

void WebCanvas::setPixel(std::int32_t x, std::int32_t y, Rgb colour) {
  // The canvas covers the drawing area; the core gives client coordinates.
  if (!web_fill_pixel(id_, x - area_.left, y - area_.top, int(colour & 0xFFFFFF))) pixelNotDrawn();
}

Rgb WebCanvas::systemColour(int index) { return defaultSystemColour(index); }

// ---- WebBackend -----------------------------------------------------------------

const std::vector<std::uint8_t>& WebBackend::resources() {
  if (!resources_) {
    resources_.emplace(std::size_t(web_resources_size()));
    if (!resources_->empty()) web_resources_copy(resources_->data());
  }
  return *resources_;
}

// Only the caption's image is decoded here, on the way to the window's
// first paint: the one that fits the screen's pixels (the 32 x 32 at twice
// the CSS pixel's density); the page's icons, every image, wait until the page asks for
// them (kIcons, once the window or the box has been painted).
void WebBackend::start() {
  auto icon = findResourceRecord(resources(), "MAINICON");
  if (!icon) return;
  if (auto small = decodeIconImage(*icon, std::uint32_t(web_caption_icon_side()))) {
    std::vector<std::uint8_t> rgba;
    appendRgba(*small, rgba);
    web_set_caption_icon(int(small->width), int(small->height), rgba.data());
  }
}

void WebBackend::showPageIcons() {
  if (pageIconsShown_) return;
  pageIconsShown_ = true;
  auto icon = findResourceRecord(resources(), "MAINICON");
  if (!icon) return;
  std::vector<std::uint32_t> sizes;
  std::vector<std::uint8_t> rgba;
  std::vector<IconImage> images = decodeIconImages(*icon);
  for (const IconImage& image : images) {
    sizes.push_back(image.width);
    sizes.push_back(image.height);
    appendRgba(image, rgba);
  }
  web_set_page_icons(sizes.data(), rgba.data(), int(images.size()));
}

std::optional<std::vector<std::uint8_t>> WebBackend::findResource(std::string_view name) {
  auto data = findResourceRecord(resources(), name);
  if (!data) return std::nullopt;
  return std::vector<std::uint8_t>(data->begin(), data->end());
}

std::string WebBackend::applicationTitle() {
  char name[256];
  int n = web_program_name(name, int(sizeof name));
  return std::string(name, std::size_t(std::max(n, 0)));
}

std::unique_ptr<BackendForm> WebBackend::createForm(const FormSpec& params, FormEvents& events) {
  return std::make_unique<WebForm>(*this, params, events);
}

void WebBackend::dispatch(int kind, int id) {
  switch (kind) {
    case kClick:
      if (auto it = buttons_.find(id); it != buttons_.end()) it->second->buttonClicked();
      break;
    case kClose:
      if (auto it = forms_.find(id); it != forms_.end()) it->second->events().formClosed();
      break;
    case kRepaint:
      if (forms_.count(id)) web_repaint(id);
      break;
    case kIcons: showPageIcons(); break;
    default: break;
  }
}

void WebBackend::run(BackendForm& mainForm) {
  web_show_form(static_cast<WebForm&>(mainForm).id());
  listen();
}

void WebBackend::listen() {
  listener = this;
  web_listen();
}

void WebBackend::askUser(std::string_view title, std::string_view text,
                         std::function<void(Answer)> answered) {
  web_open_box(title.data(), size(title), text.data(), size(text));
  answered_ = std::move(answered);
  listen();
}

Answer WebBackend::messageBox(std::string_view title, std::string_view text) {
  askUser(title, text, [](Answer) {});
  return Answer::Cancel;
}

void WebBackend::handleEvent(int event) {
  int kind = event & ((1 << kKindBits) - 1);
  int id = event >> kKindBits;
  if (!answered_) {
    dispatch(kind, id);
  } else if (kind == kOk || kind == kCancel) {
    web_close_box();
    auto answered = std::move(answered_);
    answered_ = nullptr;
    answered(kind == kOk ? Answer::Ok : Answer::Cancel);
  } else if (kind == kRepaint || kind == kIcons) {
    // The box is modal: the page lets no input through to the forms, and a
    // press or close that was queued before it opened is dropped, as input
    // to a disabled window is. The forms are still repainted, and the
    // page's icons made.
    dispatch(kind, id);
  }
  if (quit_ && end_) {
    auto end = std::move(end_);
    end_ = nullptr;
    web_ended(end());
  }
}

}  // namespace forms

// The page's way in: each event, as it comes. An error that escapes the
// program's guard ends it as an error in a noexcept function does.
extern "C" EMSCRIPTEN_KEEPALIVE void web_event(int event) noexcept {
  if (forms::listener) forms::listener->handleEvent(event);
}
