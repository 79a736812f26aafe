#include "application.h"

#include "formstream.h"
#include "loader.h"

bool RequireDerivedFormResource = false;
TApplication* Application = nullptr;

TApplication::TApplication(forms::Backend& backend) : TComponent(nullptr), backend_(&backend) {}

TApplication::~TApplication() {
  // The windows go first: their canvases and handles belong to the back end.
  DestroyComponents();
  for (auto& clear : clearReferences_) clear();
}

void TApplication::Initialize() {}

std::string TApplication::Title() const { return backend_->applicationTitle(); }

void TApplication::loadAndShow(TForm& form, const forms::ClassInfo& cls) {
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
  form.createWindow(*backend_);
  if (!mainForm_) mainForm_ = &form;
}

void TApplication::Run() {
  if (!mainForm_ || terminated_) return;
  backend_->run(mainForm_->Handle());
}

void TApplication::Terminate() {
  terminated_ = true;
  backend_->quit();
}

void TApplication::dispatch(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    HandleException(e);
  }
}

void TApplication::HandleException(const std::exception& error) {
  if (backend_->messageBox(Title(), error.what()) == forms::Answer::Cancel) {
    exitStatus_ = forms::kRunErrorStatus;
    Terminate();
  }
}

void TApplication::ShowException(const std::exception& error) { backend_->messageBox(Title(), error.what()); }

namespace forms {

int RunProgram(void (*body)(), Backend& backend) {
  int status = 0;
  {
    TApplication application(backend);
    Application = &application;
    try {
      body();
      status = application.exitStatus();
    } catch (const std::exception& e) {
      application.ShowException(e);
      status = kRunErrorStatus;
    }
    Application = nullptr;
  }
  RequireDerivedFormResource = false;
  return status;
}

}  // namespace forms
