// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// The X11 back end: the connection, the event loop and the windows composed
// into the layer's back end.
#include "x11_backend.h"

#include <cstdio>

#include "exception.h"
#include "x11_errors.h"
#include "x11_form.h"
#include "x11_message_box.h"
#include "native_program.h"
#include "resource_records.h"

namespace forms {

// From the first request on, a lost server or a refused request ends the
// program with its message.
X11Backend::X11Backend() { x11InstallErrorHandlers(nullptr); }

// The core has destroyed its forms by now; the loop goes before the
// connection it reads.
X11Backend::~X11Backend() {
  x11InstallErrorHandlers(nullptr);
  accessibilityWatch_.reset();
  accessibility_.reset();
  loop_.reset();
  connection_.reset();
}

bool X11Backend::connect(std::string& error) {
  if (connection_) return true;
  connection_ = X11Connection::open(error);
  if (!connection_) return false;
  loop_ = std::make_unique<X11EventLoop>(*connection_);
  x11InstallErrorHandlers(loop_.get());
  accessibility_ = std::make_unique<Accessibility>(nativeProgramName());
  accessibilityWatch_ = std::make_unique<X11AccessibilityWatch>(*connection_, *accessibility_);
  loop_->setAccessibility(*accessibility_, *accessibilityWatch_);
  accessibilityWatch_->start();
  return true;
}

void X11Backend::start() {
  std::string error;
  if (!connect(error)) throw Exception(error);
}

std::optional<std::vector<std::uint8_t>> X11Backend::findResource(std::string_view name) {
  auto data = findResourceRecord(nativeResourceSection(), name);
  if (!data) return std::nullopt;
  return std::vector<std::uint8_t>(data->begin(), data->end());
}

std::string X11Backend::applicationTitle() { return nativeProgramName(); }

std::unique_ptr<BackendForm> X11Backend::createForm(const FormSpec& params, FormEvents& events) {
  if (!connection_)
    throw EInvalidOperation("Cannot create the window \"" + params.caption +
                            "\": the X11 back end was not started");
  return std::make_unique<X11Form>(*connection_, *loop_, params, events);
}

void X11Backend::run(BackendForm& mainForm) {
  // The core hands back only forms this back end made.
  mainForm_ = &static_cast<X11Form&>(mainForm);
  mainWindow_ = mainForm_->window();
  mainForm_->show();
  loop_->runUntil([this] { return quit_; });
}

Answer X11Backend::messageBox(std::string_view title, std::string_view text) {
  std::string error;
  if (!connect(error)) {
    // Nowhere to show it: standard error, and Cancel, which ends the
    // program with its error status wherever there is a choice.
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s: %.*s\n", int(title.size()), title.data(), int(text.size()), text.data());
    return Answer::Cancel;
  }
  // Transient for the main window while it is on the screen.
  Display* d = connection_->display();
  auto viewable = [&](X11TopLevel* window) {
    XWindowAttributes wa;
    return window && XGetWindowAttributes(d, window->window(), &wa) && wa.map_state == IsViewable;
  };
  auto mainForm = [&]() -> X11TopLevel* {
    return mainWindow_ && loop_->ownsWindow(mainWindow_) ? mainForm_ : nullptr;
  };
  X11TopLevel* owner = viewable(mainForm()) ? mainForm() : nullptr;
  Answer answer;
  {
    X11MessageBox box(*connection_, *loop_, title, text, owner);
    box.show(loop_->lastEventTime());
    loop_->runModal(box, [&box] { return box.answered(); });
    answer = box.answer();
  }
  // The window goes on active, with its control focused as before. A window
  // manager gives the keyboard back to the window the box belonged to (our
  // windows take the focus the passive way, ICCCM 4.1.7); without one the
  // program does, as of the event that answered the box.
  if (owner && mainForm() == owner && viewable(owner) && !connection_->windowManagerRunning())
    connection_->focusWindow(owner->window(), loop_->eventTime(owner->window()));
  return answer;
}

}  // namespace forms
