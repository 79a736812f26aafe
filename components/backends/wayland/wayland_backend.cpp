// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The Wayland back end: the connection, the event loop and the windows
// composed into the layer's back end.
#include "wayland_backend.h"

#include "resource_records.h"
#include "wayland_form.h"
#include "wayland_message_box.h"
#include "native_program.h"

namespace forms {

WaylandBackend::WaylandBackend(std::unique_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)),
      loop_(std::make_unique<WaylandEventLoop>(*connection_)),
      accessibility_(std::make_unique<Accessibility>(nativeProgramName())) {
  loop_->setAccessibility(*accessibility_);
}

void WaylandBackend::start() {
  accessibility_->attachIfNamed();
  if (!accessibility_->attached()) accessibility_->watchSessionBus();
}

// The core has destroyed its forms by now; the loop goes before the
// connection it reads.
WaylandBackend::~WaylandBackend() {
  accessibility_.reset();
  loop_.reset();
  connection_.reset();
}

std::optional<std::vector<std::uint8_t>> WaylandBackend::findResource(std::string_view name) {
  auto data = findResourceRecord(nativeResourceSection(), name);
  if (!data) return std::nullopt;
  return std::vector<std::uint8_t>(data->begin(), data->end());
}

std::string WaylandBackend::applicationTitle() { return nativeProgramName(); }

std::unique_ptr<BackendForm> WaylandBackend::createForm(const FormSpec& params, FormEvents& events) {
  return std::make_unique<WaylandForm>(*connection_, *loop_, params, events);
}

void WaylandBackend::run(BackendForm& mainForm) {
  // The core hands back only forms this back end made.
  auto& form = static_cast<WaylandForm&>(mainForm);
  mainForm_ = &form;
  form.show();
  loop_->runUntil([this] { return quit_; });
}

Answer WaylandBackend::messageBox(std::string_view title, std::string_view text) {
  // The frame's child of the main window while that is on the screen; at
  // start-up, before there is one, a window of its own.
  // (The core destroys forms: the main one is looked for among the windows
  // that are there before it is used.)
  WaylandTopLevel* owner =
      mainForm_ && loop_->hasWindow(mainForm_) && mainForm_->shown() ? mainForm_ : nullptr;
  WaylandMessageBox box(*connection_, *loop_, title, text);
  box.show(owner);
  loop_->runModal(box, [&box] { return box.answered(); });
  return box.answer();
}

}  // namespace forms
