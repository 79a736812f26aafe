// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "application.h"

#include <cstdlib>

#include "formstream.h"
#include "loader.h"

bool RequireDerivedFormResource = false;
TApplication* Application = nullptr;

TApplication::TApplication(forms::Backend& backend) : TComponent(nullptr), backend_(&backend) {}

TApplication::~TApplication() {
  // The windows go first: their canvases and windows belong to the back end.
  DestroyComponents();
  for (auto& clear : clearReferences_) clear();
}

void TApplication::Initialize() {
  if (started_) return;
  backend_->start();
  started_ = true;
}

std::string TApplication::Title() const { return backend_->applicationTitle(); }

void TApplication::loadAndCreateWindow(TForm& form, const forms::ClassInfo& cls) {
  form.setClass(cls);
  // The description is read and applied in full before any window exists, so
  // a bad one leaves nothing half-built on the screen.
  if (auto bytes = backend_->findResource(forms::upperCase(cls.name))) {
    forms::loadForm(form, forms::readFormStream(*bytes));
  } else if (RequireDerivedFormResource) {
    throw EResNotFound(std::string("Form resource ") + cls.name +
                       " not found. For resourceless forms CreateNew constructor must be used."
                       " See the global variable RequireDerivedFormResource.");
  }
  form.createWindow(*backend_, *this);
  if (!mainForm_) mainForm_ = &form;
}

void TApplication::Run() {
  if (!mainForm_ || terminated_) return;
  running_ = true;
  backend_->run(mainForm_->window());
}

void TApplication::Terminate() {
  terminated_ = true;
  backend_->quit();
}

void TApplication::formClosed(TForm& form) {
  if (&form == mainForm_) Terminate();
}

void TApplication::HandleException(const std::exception& error) {
  backend_->askUser(Title(), error.what(), [this](forms::Answer answer) {
    if (answer == forms::Answer::Cancel) {
      exitStatus_ = forms::kRunErrorStatus;
      Terminate();
    }
  });
}

void TApplication::ShowException(const std::exception& error) noexcept {
  try {
    backend_->askUser(Title(), error.what(), [this](forms::Answer) {
      // Where the back end does not wait, the program went on to this
      // answer (RunProgram had returned); it ends here.
      if (!backend_->waits()) {
        exitStatus_ = forms::kRunErrorStatus;
        Terminate();
      }
    });
    reporting_ = true;
  } catch (...) {
    // Nothing is left that could report it; the exit status still tells.
  }
}

namespace forms {

namespace {

void showUnhandled(TApplication& application, std::exception_ptr error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) { application.ShowException(e); } catch (...) {
    application.ShowException(Exception(kUnknownErrorMessage));
  }
}

// The same end for an error that could not even be unwound to RunProgram (one
// thrown through a noexcept function, or while unwinding): the message box
// while the application exists, then the run-time error status. Never the
// silent abort of the runtime's own handler.
[[noreturn]] void terminateWithReport() noexcept {
  static bool reporting = false;
  if (!reporting && Application) {
    reporting = true;
    if (std::exception_ptr error = std::current_exception()) showUnhandled(*Application, error);
    else Application->ShowException(Exception(kUnknownErrorMessage));
  }
  std::_Exit(kRunErrorStatus);
}

}  // namespace

namespace {

// What a program keeps from its start to its end: RunProgram's own time
// where the back end waits; where it does not, until the back end ends it.
struct Program {
  std::terminate_handler previousTerminate = nullptr;
  std::unique_ptr<TApplication> application;
};

int endProgram(Program& program, int status) {
  Application = nullptr;
  program.application.reset();
  RequireDerivedFormResource = false;
  std::set_terminate(program.previousTerminate);
  return status;
}

}  // namespace

int RunProgram(void (*body)(), Backend& backend) {
  auto program = std::make_unique<Program>();
  program->previousTerminate = std::set_terminate(terminateWithReport);
  program->application = std::make_unique<TApplication>(backend);
  TApplication& application = *program->application;
  Application = &application;
  int status = 0;
  try {
    body();
    status = application.exitStatus();
  } catch (...) {
    showUnhandled(application, std::current_exception());
    status = kRunErrorStatus;
  }
  // A back end that does not wait has only shown the window, or the error's
  // box: the program goes on from its host's events, and ends when the back
  // end calls back after quit().
  if (!backend.waits() && !application.Terminated() &&
      (application.reporting_ || (application.running_ && status == 0))) {
    backend.whenQuit([kept = program.release()] {
      std::unique_ptr<Program> program(kept);
      return endProgram(*program, program->application->exitStatus());
    });
    return 0;
  }
  return endProgram(*program, status);
}

}  // namespace forms
